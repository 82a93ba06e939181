// The main cycle's order and accounting, with stand-ins for the scene set-up, front end and game.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/ArchivePaths.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/StartGame.h"
#include "support/GameHarness.h"
#include "support/JournalCounts.h"

using namespace testsupport;

namespace {

CJournal SavedJournal(const GameSession& session) {
    CJournal saved;
    saved.LoadFrom(session.DataFile(CJournal::kFileName));
    return saved;
}

float SavedMain(const GameSession& session) {
    CGameSettings saved;
    saved.LoadFrom(session.DataFile(CGameSettings::kFileName));
    return saved.GetHandle("Main");
}

SGameSessionOptions Attached() {
    SGameSessionOptions options;
    options.attachPlatform = true;
    return options;
}

}  // namespace

TEST(MainCycle, AQuitDuringAGameStillWritesItsWholeAccountingInOrder) {
    struct SCase {
        float main;
        const char* label;
    };
    // The level comes from "Main" before the stake is charged: at 1000 (the highest threshold)
    // the game counts under "Level 0" although the charge takes "Main" below it.
    const SCase cases[] = {{1000.0f, "Level 0"}, {999.0f, "Level 1"}, {-1500.5f, "Level 4"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        GameSession session("cycle-quit", Attached());
        g_HighScores.Load();
        g_GameSettings.SetHandle("Main", c.main);
        std::vector<std::string> order;
        CJournal journalAtPlay;
        CJournal savedAtPlay;
        float mainAtPlay = 0.0f;
        float savedMainAtPlay = 0.0f;
        int32_t levelAtPlay = -1;
        SMainCycleSteps steps;
        steps.initialiseGameScene = [&] {
            order.push_back("scene");
            return true;
        };
        steps.runFrontEnd = [&] {
            order.push_back("frontend");
            return true;
        };
        steps.playGame = [&] {
            order.push_back("play");
            journalAtPlay = g_Journal;
            savedAtPlay = SavedJournal(session);
            mainAtPlay = g_GameSettings.GetHandle("Main");
            savedMainAtPlay = SavedMain(session);
            levelAtPlay = GetCurrentGameLevel();
            EngineClock::AdvanceSeconds(59.9);
            CEng::RequestQuit();  // the platform's kill, say
        };
        steps.shutdownGameScene = [&] { order.push_back("shutdown"); };
        SetMainCycleSteps(steps);

        RunMainCycle();

        EXPECT_EQ(order, (std::vector<std::string>{"scene", "frontend", "play", "shutdown"}));
        const int32_t level = c.label[6] - '0';
        EXPECT_EQ(levelAtPlay, level);
        // Before the game: every line but its duration, in memory and on disk, and the stake
        // charged in memory and on disk.
        for (const CJournal* journal : {&journalAtPlay, &savedAtPlay}) {
            EXPECT_EQ(JournalTotal(*journal, "Total Game Plays"), 1);
            EXPECT_EQ(JournalTotal(*journal, "CashIn"), 50);
            EXPECT_EQ(JournalSub(*journal, "Game Plays", c.label), 1);
            EXPECT_EQ(JournalTotal(*journal, "Game Duration"), 0);
        }
        EXPECT_FLOAT_EQ(mainAtPlay, c.main - 12.75f);
        EXPECT_FLOAT_EQ(savedMainAtPlay, c.main - 12.75f);
        // After it: the duration in whole seconds, and every record saved.
        const CJournal saved = SavedJournal(session);
        EXPECT_EQ(JournalTotal(saved, "Game Duration"), 59);
        EXPECT_EQ(JournalTotal(saved, "Total Game Plays"), 1);
        EXPECT_EQ(JournalTotal(saved, "Game Plays"), 1);
        EXPECT_FLOAT_EQ(SavedMain(session), c.main - 12.75f);
        EXPECT_TRUE(std::filesystem::exists(session.DataFile(CHighScores::kFileName)));
    }
}

TEST(MainCycle, GamesFollowEachOtherUntilTheFrontEndSellsNone) {
    GameSession session("cycle-games", Attached());
    int frontEnds = 0;
    int games = 0;
    SMainCycleSteps steps;
    steps.initialiseGameScene = [] { return true; };
    steps.runFrontEnd = [&] { return ++frontEnds <= 3; };
    steps.playGame = [&] {
        ++games;
        EngineClock::AdvanceSeconds(games * 10.0 + 0.5);
    };
    int shutdowns = 0;
    steps.shutdownGameScene = [&] { ++shutdowns; };
    SetMainCycleSteps(steps);
    RunMainCycle();
    EXPECT_EQ(frontEnds, 4);
    EXPECT_EQ(games, 3);
    EXPECT_EQ(shutdowns, 1);
    const CJournal saved = SavedJournal(session);
    EXPECT_EQ(JournalTotal(saved, "Total Game Plays"), 3);
    EXPECT_EQ(JournalTotal(saved, "CashIn"), 150);
    EXPECT_EQ(JournalTotal(saved, "Game Duration"), 10 + 20 + 30);
    EXPECT_EQ(JournalTotal(saved, "Game Launches"), 0) << "StartGame's lines, not the cycle's";
    EXPECT_FLOAT_EQ(SavedMain(session), -3 * 12.75f);
}

TEST(MainCycle, AFailedSceneSetUpJournalsOnlyTheLaunchAndTheExit) {
    GameSession session("cycle-scene-fails", Attached());
    bool frontEnd = false;
    bool shutdown = false;
    SMainCycleSteps steps;
    steps.initialiseGameScene = [] { return false; };
    steps.runFrontEnd = [&] { return frontEnd = true; };
    steps.shutdownGameScene = [&] { shutdown = true; };
    SetMainCycleSteps(steps);
    StartGame();
    EXPECT_FALSE(frontEnd);
    EXPECT_FALSE(shutdown);
    EXPECT_TRUE(CEng::IsQuitRequested());
    EXPECT_TRUE(BootFailed());
    for (const SJournalCategory& category : g_Journal.Categories()) {
        const bool expected =
            strcmp(category.name, "Game Launches") == 0 || strcmp(category.name, "Game Exits") == 0;
        EXPECT_EQ(category.entries.size(), 1u) << category.name;
        EXPECT_EQ(category.entries[0].value, expected ? 1 : 0) << category.name;
    }
    // StartGame named the game's archive and opened the high scores before the cycle.
    EXPECT_STREQ(GetDefaultArchive(), "data2.dpk");
    EXPECT_EQ(g_HighScores.GetCapacity(), 10);
}

TEST(MainCycle, ShutdownDeletesTheRunTimeNodesOnly) {
    GameSession session("cycle-nodes");
    ASSERT_TRUE(session.CreateEnvironment());
    for (int i = 0; i < 3; ++i) {
        auto* node = new CNode2D();
        node->SetVisible(true);
        node->AddToLayers(0);
        GameNodes2D.push_back(node);
    }
    GameNodes2D.push_back(nullptr);  // an empty slot is dropped too
    CNode2D kept;
    kept.AddToLayers(0);
    ShutdownGameScene();
    EXPECT_TRUE(GameNodes2D.empty());
    EXPECT_EQ(g_VideoDevice.Layer(0)->Count(), 1);
    EXPECT_EQ(g_VideoDevice.Layer(0)->Get(0), &kept);
}

// A child process plays games (the front end takes the price from the local platform's credit
// and says so on a pipe; the game says when it runs) and is killed: the records on disk must
// hold every game whose stake was taken, and stay readable.
TEST(MainCycle, AKillAtAnyMomentNeverLosesTheRecordOfMoneyTaken) {
    // Kill points: while the third game runs, then at assorted moments of fast games.
    const int kills[] = {-3, 0, 1, 2, 5, 11, 23, 37};
    for (int kill : kills) {
        SCOPED_TRACE(kill);
        ScratchDir dir("cycle-kill");
        int channel[2];
        ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(channel[0]);
            const int out = channel[1];
            std::filesystem::current_path(dir.Path());
            {
                GameSession session("child", Attached());
                g_PlatformCommunicationProtocols.AddCredit(5000);
                int bought = 0;
                SMainCycleSteps steps;
                steps.initialiseGameScene = [] { return true; };
                steps.runFrontEnd = [&] {
                    if (!g_PlatformCommunicationProtocols.UseCredit(50)) {
                        for (;;) {
                            usleep(1000);  // out of credit: wait for the kill
                        }
                    }
                    dprintf(out, "bought %d\n", ++bought);
                    return true;
                };
                steps.playGame = [&] {
                    dprintf(out, "playing %d\n", bought);
                    if (kill < 0 && bought == -kill) {
                        for (;;) {
                            usleep(1000);  // a long game
                        }
                    }
                };
                SetMainCycleSteps(steps);
                RunMainCycle();
            }
            _exit(0);
        }
        close(channel[1]);
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string waitFor =
            kill < 0 ? "playing " + std::to_string(-kill) + "\n" : "bought 1\n";
        char buffer[256];
        while (said.find(waitFor) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{channel[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                const ssize_t n = read(channel[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                said.append(buffer, static_cast<size_t>(n));
            }
        }
        if (kill > 0) {
            usleep(static_cast<useconds_t>(kill * 1000));
        }
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
            said.append(buffer, static_cast<size_t>(n));
        }
        close(channel[0]);
        int bought = 0;
        for (size_t at = 0; (at = said.find("bought ", at)) != std::string::npos; ++at) {
            ++bought;
        }
        ASSERT_GE(bought, 1) << said;

        CJournal journal;
        CGameSettings settings;
        // The child's session folder is "scratch-child-<pid>" inside the kill folder.
        std::string folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            folder = entry.path() / CPlatformCommunicationProtocols::kLocalVariablePath;
        }
        const ERecordStatus journalStatus = journal.LoadFrom(folder + "/" + CJournal::kFileName);
        const ERecordStatus settingsStatus =
            settings.LoadFrom(folder + "/" + CGameSettings::kFileName);
        // Killed before the first record was written: only the first stake may be unrecorded.
        if (journalStatus == ERecordStatus::Missing) {
            EXPECT_TRUE(kill >= 0 && bought == 1) << said;
            continue;
        }
        ASSERT_EQ(journalStatus, ERecordStatus::Loaded) << "bought " << bought;
        ASSERT_TRUE(settingsStatus == ERecordStatus::Loaded ||
                    settingsStatus == ERecordStatus::Missing);
        const int32_t games = JournalTotal(journal, "Total Game Plays");
        // Only the stake taken in the instant before its record was written may be missing.
        if (kill < 0) {
            EXPECT_EQ(games, bought);
        } else {
            EXPECT_TRUE(games == bought || games == bought - 1) << games << " of " << bought;
        }
        EXPECT_EQ(JournalTotal(journal, "CashIn"), games * 50);
        EXPECT_EQ(JournalTotal(journal, "Game Plays"), games);
        // The settings are saved right after the journal: at most one charge behind it.
        const float charged = -settings.GetHandle("Main") / 12.75f;
        EXPECT_TRUE(std::lround(charged) == games || std::lround(charged) == games - 1)
            << charged << " charges for " << games << " games";
    }
}

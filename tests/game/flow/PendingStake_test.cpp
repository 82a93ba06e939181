// The charge of a game's price: a kill at each moment between the platform's UseCredit and the
// saved records, then a reboot, leaves every stake recorded exactly once (or, where the game
// cannot know whether the platform took it, counted as unconfirmed for the operator), and the
// live platform's silence is counted the same way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/services/platform/PlatformTestSupport.h"
#include "game/flow/PendingStake.h"
#include "game/flow/StartGame.h"
#include "support/GameHarness.h"
#include "support/JournalCounts.h"

using namespace testsupport;

namespace {

constexpr int32_t kPrice = 50;
// What one 50p stake does to "Main" with the built-in payout settings.
constexpr float kMainPerStake = -12.75f;

SGameSessionOptions Attached() {
    SGameSessionOptions options;
    options.attachPlatform = true;
    return options;
}

struct SKillCase {
    EStakePoint point;
    const char* name;
    bool recorded;  // the reboot records the game; otherwise it counts an unconfirmed stake
};

}  // namespace

TEST(PendingStake, AKillAtEachMomentOfTheChargeLeavesTheStakeRecordedOnceAfterAReboot) {
    const SKillCase cases[] = {
        {EStakePoint::Written, "before the platform is asked", false},
        {EStakePoint::Taken, "taken, not yet marked", false},
        {EStakePoint::Marked, "marked as taken", true},
        {EStakePoint::JournalSaved, "journal saved, handles not", true},
        {EStakePoint::Recorded, "both saved, record not removed", true},
    };
    for (const SKillCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("stake-kill");
        const pid_t pid = fork();
        if (pid == 0) {
            std::filesystem::current_path(dir.Path());
            GameSession session("child", Attached());
            g_PlatformCommunicationProtocols.AddCredit(5000);
            // One game played and recorded whole before the one that is killed.
            int games = 0;
            SetStakePointHook([&](EStakePoint point) {
                if (games == 2 && point == c.point) {
                    raise(SIGKILL);
                }
            });
            SMainCycleSteps steps;
            steps.initialiseGameScene = [] { return true; };
            steps.runFrontEnd = [&] {
                ++games;
                return ChargeForGame(g_PlatformCommunicationProtocols, kPrice);
            };
            steps.playGame = [] {};
            SetMainCycleSteps(steps);
            RunMainCycle();
            _exit(3);  // the kill never came
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::string folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            folder = entry.path() / CPlatformCommunicationProtocols::kLocalVariablePath;
        }
        ASSERT_TRUE(std::filesystem::exists(folder + "/" + kPendingStakeFileName));
        WorkingDirectory cwd(dir.Path());  // the reboot's error log goes here
        // Reboots, the second finding nothing left to do.
        for (int boot = 0; boot < 2; ++boot) {
            SCOPED_TRACE(boot);
            CJournal journal;
            CGameSettings settings;
            ASSERT_EQ(journal.LoadFrom(folder + "/" + CJournal::kFileName), ERecordStatus::Loaded);
            ASSERT_EQ(settings.LoadFrom(folder + "/" + CGameSettings::kFileName),
                      ERecordStatus::Loaded);
            const std::optional<SPendingStake> found =
                SettlePendingStake(folder, journal, settings);
            EXPECT_EQ(found.has_value(), boot == 0);
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + kPendingStakeFileName));

            CJournal saved;
            CGameSettings savedSettings;
            ASSERT_EQ(saved.LoadFrom(folder + "/" + CJournal::kFileName), ERecordStatus::Loaded);
            ASSERT_EQ(savedSettings.LoadFrom(folder + "/" + CGameSettings::kFileName),
                      ERecordStatus::Loaded);
            const int32_t games = c.recorded ? 2 : 1;
            EXPECT_EQ(JournalTotal(saved, "Total Game Plays"), games);
            EXPECT_EQ(JournalTotal(saved, "CashIn"), games * kPrice);
            EXPECT_EQ(JournalTotal(saved, "Game Plays"), games);
            EXPECT_EQ(JournalSub(saved, kStakeCategory, "Unconfirmed Count"), c.recorded ? 0 : 1);
            EXPECT_EQ(JournalSub(saved, kStakeCategory, "Unconfirmed Cash"),
                      c.recorded ? 0 : kPrice);
            EXPECT_EQ(std::lround(savedSettings.GetHandle("Main") / kMainPerStake), games);
        }
    }
}

// The platform takes the price or refuses it while the game runs: a refusal leaves no trace, a
// use of credit that gets no answer is counted as unconfirmed at once, and no record is left.
TEST(PendingStake, AnUnansweredUseOfCreditIsCountedForTheOperatorAndARefusalIsNot) {
    platformtest::Simulator sim(3, {"--credit", "120"});
    ASSERT_NE(sim.Port(), 0);
    SGameSessionOptions options = Attached();
    options.buildKeys[10] = 3;
    options.platformPort = sim.Port();
    GameSession session("stake-live", options);
    ASSERT_EQ(g_PlatformCommunicationProtocols.GetProtocol(), 3);
    const std::string record = session.DataFile(kPendingStakeFileName);

    // The front end's money poll reads the credit before Play is pressed.
    auto poll = [] {
        g_PlatformCommunicationProtocols.GetCredit(true);
        g_PlatformCommunicationProtocols.GetBank(true);
    };
    poll();
    EXPECT_TRUE(ChargeForGame(g_PlatformCommunicationProtocols, kPrice));
    EXPECT_EQ(sim.State().first, 70);
    EXPECT_TRUE(std::filesystem::exists(record)) << "kept until the main cycle records the game";
    RecordStake(kPrice, 0);
    EXPECT_FALSE(std::filesystem::exists(record));

    poll();
    sim.Control("on CUSE");
    sim.Control("reply ERR");
    EXPECT_FALSE(ChargeForGame(g_PlatformCommunicationProtocols, kPrice));
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(JournalSub(g_Journal, kStakeCategory, "Unconfirmed Count"), 0);

    poll();
    sim.Control("on CUSE");
    sim.Control("mute");
    EXPECT_FALSE(ChargeForGame(g_PlatformCommunicationProtocols, kPrice));
    EXPECT_FALSE(std::filesystem::exists(record));
    CJournal saved;
    ASSERT_EQ(saved.LoadFrom(session.DataFile(CJournal::kFileName)), ERecordStatus::Loaded);
    EXPECT_EQ(JournalSub(saved, kStakeCategory, "Unconfirmed Count"), 1);
    EXPECT_EQ(JournalSub(saved, kStakeCategory, "Unconfirmed Cash"), kPrice);
    EXPECT_EQ(JournalTotal(saved, "CashIn"), kPrice);
    EXPECT_EQ(sim.State().first, 70) << "a muted command is not carried out";
}

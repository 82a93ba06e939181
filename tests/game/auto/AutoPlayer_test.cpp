// The automatic player's play settings, its policy table, its play of the bonus games and the
// prize round, the game-record checks and the record files. Whole games with the player run in
// autoplay_test.sh, on the built game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/video/Input.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/ScreenAnnounce.h"
#include "game/auto/AutoMemory.h"
#include "game/auto/AutoPlayer.h"
#include "game/auto/AutoSpec.h"
#include "game/auto/GameWatch.h"
#include "game/auto/PrizePolicies.h"
#include "game/auto/Replay.h"
#include "game/flow/SceneSetup.h"
#include "game/play/MiniGameFixture.h"
#include "game/play/PrizeRoundDriver.h"
#include "game/play/SplatABat.h"
#include "support/GameHarness.h"
#include "support/TestSupport.h"

using namespace testsupport;

TEST(AutoSpec, ItemsOverrideTheirDefaultsAndBadItemsAreRefused) {
    SAutoSpec spec;
    std::string error;
    ASSERT_TRUE(ParseAutoSpec("", spec, error));
    EXPECT_DOUBLE_EQ(spec.skill, SAutoSpec().skill);
    EXPECT_EQ(spec.name, "AUTO");

    ASSERT_TRUE(
        ParseAutoSpec("skill=0.8,react=0.5,offer=take,helps=off,memory=1,name=Zed", spec, error))
        << error;
    EXPECT_DOUBLE_EQ(spec.skill, 0.8);
    EXPECT_DOUBLE_EQ(spec.react, 0.5);
    EXPECT_DOUBLE_EQ(spec.memory, 1.0);
    EXPECT_EQ(spec.offer, EOfferPolicy::Take);
    EXPECT_FALSE(spec.helps);
    EXPECT_EQ(spec.name, "Zed");

    // The text form reads back to the same values.
    SAutoSpec again;
    ASSERT_TRUE(ParseAutoSpec(FormatAutoSpec(spec), again, error)) << error;
    EXPECT_EQ(FormatAutoSpec(again), FormatAutoSpec(spec));

    struct SBad {
        const char* text;
        const char* says;
    };
    const SBad bad[] = {
        {"skill=1.5", "skill needs a number from 0 to 1"},
        {"skill=", "skill needs"},
        {"skill=0.5x", "skill needs"},
        {"memory=-0.1", "memory needs"},
        {"react=-1", "react needs"},
        {"react=nan", "react needs"},
        {"offer=maybe", "offer needs take, leave or smart"},
        {"helps=yes", "helps needs on or off"},
        {"colour=red", "unknown item 'colour'"},
        {"skill", "is not NAME=VALUE"},
    };
    for (const SBad& b : bad) {
        SCOPED_TRACE(b.text);
        SAutoSpec untouched;
        untouched.skill = 0.25;
        EXPECT_FALSE(ParseAutoSpec(b.text, untouched, error));
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_DOUBLE_EQ(untouched.skill, 0.25);  // refused settings change nothing
    }
}

TEST(AutoPolicies, ThePlayerActsOnTheScreensItKnowsAndLeavesTheRestToTheirTimeOuts) {
    EXPECT_NE(FindAutoPolicy(EGameScreen::FrontEnd, PlayState::Setup), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::NumberStop), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::SkillStop), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::Question), nullptr);
    for (int32_t game = kFirstBonusGame; game < kFirstBonusGame + kBonusGameCount; ++game) {
        EXPECT_NE(FindAutoPolicy(EGameScreen::Play, static_cast<PlayState>(game)), nullptr) << game;
    }
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::PrizeRound), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::NameEntry, PlayState::Setup), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::HighScores, PlayState::Setup), nullptr);
    EXPECT_EQ(FindAutoPolicy(EGameScreen::Play, PlayState::Landing), nullptr);
    EXPECT_EQ(FindAutoPolicy(EGameScreen::Loading, PlayState::Setup), nullptr);
}

TEST(ScreenWatch, AnnouncementsOfAGamesOwnStepsStayPartOfTheGame) {
    EXPECT_EQ(ScreenFromAnnouncement("play", EGameScreen::FrontEnd), EGameScreen::Play);
    EXPECT_EQ(ScreenFromAnnouncement("question", EGameScreen::Play), EGameScreen::Play);
    // A play state announced in the game's first frame, over "play", still starts the game.
    EXPECT_EQ(ScreenFromAnnouncement("play-numberstop", EGameScreen::FrontEnd), EGameScreen::Play);
    EXPECT_EQ(ScreenFromAnnouncement("nameentry", EGameScreen::Play), EGameScreen::NameEntry);
    EXPECT_EQ(ScreenFromAnnouncement("frontend", EGameScreen::HighScores), EGameScreen::FrontEnd);
}

TEST(GameRecordChecks, EachBrokenInvariantIsNamed) {
    SCurrentGame sound;
    EXPECT_EQ(GameRecordFault(sound), "");
    struct SCase {
        const char* says;
        void (*breakIt)(SCurrentGame&);
    };
    const SCase cases[] = {
        {"off the board", [](SCurrentGame& g) { g.Position = kSegmentCount; }},
        {"off the board", [](SCurrentGame& g) { g.Position = -1; }},
        {"below 0", [](SCurrentGame& g) { g.Score = -1; }},
        {"do not make", [](SCurrentGame& g) { g.CashWon = 1; }},
        {"flags set", [](SCurrentGame& g) { g.MonsterCollected[2] = 1; }},
        {"pass stock", [](SCurrentGame& g) { g.PassStock = -1; }},
        {"none of the sixteen", [](SCurrentGame& g) { g.State = static_cast<PlayState>(16); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.says);
        SCurrentGame game;
        c.breakIt(game);
        EXPECT_NE(GameRecordFault(game).find(c.says), std::string::npos) << GameRecordFault(game);
    }
    // A collected monster with its cash moved over is sound.
    SCurrentGame collected;
    collected.MonsterCollected[0] = 1;
    collected.MonstersCollected = 1;
    collected.CashWon = 100;
    collected.CashLeft = kTotalMonsterCash - 100;
    EXPECT_EQ(GameRecordFault(collected), "");
}

TEST(InputSnapshot, TakesAndAppliesEveryFieldAScreenReads) {
    CInput input;
    input.OnMouse(CInput::MouseEvent::Move, 12, 34);
    input.OnMouse(CInput::MouseEvent::LeftPress, 12, 34);
    input.OnKey('Q', true, true, false);
    const SInputSnapshot taken = SInputSnapshot::Take(input);
    CInput other;
    taken.Apply(other);
    EXPECT_EQ(SInputSnapshot::Take(other), taken);
    EXPECT_EQ(other.left.pressed, 1);
    EXPECT_EQ(other.left.pressX, 12);
    EXPECT_EQ(other.key, 'Q');
    EXPECT_EQ(other.shift, 1);
}

TEST(RecordFile, WritesAndReadsBackAndRefusesDamage) {
    ScratchDir dir("record-file");
    SRecord record;
    record.randomState = 12345;
    record.protocol = 3;
    record.credit = 200;
    record.bank = 50;
    record.framePeriod = 41666666;
    record.heldClock = true;
    record.performanceLevel = 20;
    record.quitFrame = 6;
    record.watch.startMain = 1234.5f;
    record.watch.holdLevel = 2;
    record.userIni = "[Volume]=[7]\n";
    record.hasUserIni = true;
    record.dataFiles["Journal.dat"] = {0, 1, 2, 255};
    CInput input;
    input.OnMouse(CInput::MouseEvent::LeftPress, 5, 6);
    record.inputs[0] = SInputSnapshot::Take(input);
    record.inputs[7] = SInputSnapshot::Take(CInput());
    record.times[3] = 999;
    SRunResult result;
    result.games = 1;
    result.score = 42;
    result.prize = 300;
    result.cashIn = 50;
    result.handles = {-15.25f, 3.0f};
    result.randomState = 77;
    record.checks[5] = result;
    record.frames = 8;
    record.end = result;
    record.end.randomState.reset();
    const std::string path = dir.File("run.gbr");
    ASSERT_TRUE(record.Write(path));

    SRecord back;
    std::string error;
    ASSERT_TRUE(SRecord::Read(path, back, error)) << error;
    EXPECT_EQ(back.randomState, 12345u);
    EXPECT_EQ(back.protocol, 3);
    EXPECT_EQ(back.credit, 200);
    EXPECT_EQ(back.bank, 50);
    EXPECT_EQ(back.framePeriod, 41666666);
    EXPECT_TRUE(back.heldClock);
    EXPECT_EQ(back.performanceLevel, 20);
    EXPECT_EQ(back.quitFrame, 6);
    ASSERT_TRUE(back.watch.startMain.has_value());
    EXPECT_FLOAT_EQ(*back.watch.startMain, 1234.5f);
    EXPECT_FALSE(back.watch.startSlush.has_value());
    EXPECT_EQ(back.watch.holdLevel, 2);
    EXPECT_EQ(back.userIni, record.userIni);
    EXPECT_EQ(back.dataFiles, record.dataFiles);
    EXPECT_EQ(back.inputs, record.inputs);
    EXPECT_EQ(back.times, record.times);
    ASSERT_EQ(back.checks.size(), 1u);
    EXPECT_EQ(back.checks[5].Difference(result), "");
    EXPECT_EQ(back.frames, 8);
    EXPECT_EQ(back.end.Difference(record.end), "");

    // A different result names what differs.
    SRunResult other = result;
    other.prize = 301;
    EXPECT_NE(result.Difference(other).find("prize 301, recorded 300"), std::string::npos);
    other = result;
    other.handles[1] = 3.5f;
    EXPECT_NE(result.Difference(other).find("handle 1"), std::string::npos);

    // Damage: cut short, a foreign file, a file the record may not write, bad input.
    const std::string text = ReadText(path);
    struct SDamage {
        const char* name;
        std::string text;
        const char* says;
    };
    const SDamage damage[] = {
        {"cut", text.substr(0, text.find("frames ")), "no end"},
        {"foreign", "hello\n", "not a gravebeat record"},
        {"empty", "", "empty"},
        {"path", "gravebeat-record 1\nfile ../../etc/passwd 00\n", "unexpected file"},
        {"input", "gravebeat-record 1\ninput 3 1 2 3\n", "wrong number of fields"},
        {"hex", "gravebeat-record 1\nfile Journal.dat 0g\n", "bad bytes"},
        {"clock", "gravebeat-record 1\nclock fast\n", "bad clock line"},
        {"level", "gravebeat-record 1\nlevel -7\n", "bad performance level"},
        {"quit", "gravebeat-record 1\nquit -1\n", "bad quit line"},
    };
    for (const SDamage& d : damage) {
        SCOPED_TRACE(d.name);
        const std::string damaged = dir.File(std::string(d.name) + ".gbr");
        WriteText(damaged, d.text);
        SRecord none;
        EXPECT_FALSE(SRecord::Read(damaged, none, error));
        EXPECT_NE(error.find(d.says), std::string::npos) << error;
    }
}

// ---- The bonus games, played by the player on the bonus table --------------------------------

namespace {

struct SBonusCase {
    const char* name;
    PlayState state;
    PlayStateStep step;
    // Seconds within which a game the player plays must hand back; a game left to its time-out
    // runs longer (0: the game has a fixed length).
    double before;
};

const SBonusCase kBonusCases[] = {
    {"SIMPLE SATAN", PlayState::SimpleSatan, SimpleSatanStep, 15.0},
    {"PAIRS", PlayState::Pairs, PairsStep, 19.0},
    {"WHAT A MIX UP!", PlayState::MixUp, MixUpStep, 13.0},
    {"PHANTOM'S PATH", PlayState::PhantomsPath, PhantomsPathStep, 17.0},
    {"DOPPELGANGER", PlayState::Doppelganger, DoppelgangerStep, 16.0},
    {"SPLAT-A-BAT", PlayState::SplatABat, SplatABatStep, 0.0},
};

void ResetBonusGames() {
    SimpleSatanReset();
    PairsReset();
    MixUpReset();
    PhantomsPathReset();
    DoppelgangerReset();
    SplatABatReset();
    ClearPieces(EBonusPieces::Discs);
    ClearPieces(EBonusPieces::Cards);
}

}  // namespace

class AutoBonusGames : public minigame::MiniGameTest {
protected:
    // Plays one game with the player from `spec`; the seconds it took (-1: it never ended).
    double PlayWithPlayer(const SBonusCase& c, const char* specText, uint32_t seed,
                          int32_t& clicks) {
        ResetBonusGames();
        CurrentGame.Score = 1000;
        CEng::SetRandomState(seed);
        SAutoSpec spec;
        std::string error;
        EXPECT_TRUE(ParseAutoSpec(specText, spec, error)) << error;
        AnnounceScreen("play");
        CAutoPlayer player;
        player.Start(spec, seed);
        const double seconds = Play(c.state, c.step, nullptr, 40.0);
        player.Stop();
        clicks = player.ClicksIn(c.state);
        return seconds;
    }
};

// A player who remembers everything wins every game, PAIRS without a mismatch, and clicks every
// pick itself: each game hands back before its time-out would have played it.
TEST_F(AutoBonusGames, APlayerWithPerfectMemoryWinsEveryGameByItsOwnClicks) {
    for (const SBonusCase& c : kBonusCases) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            int32_t clicks = 0;
            const double seconds = PlayWithPlayer(c, "memory=1,react=0.3", seed, clicks);
            ASSERT_GT(seconds, 0.0) << "the game never handed back";
            EXPECT_GT(clicks, 0);
            if (c.before > 0.0) {
                EXPECT_LT(seconds, c.before);
            }
            EXPECT_EQ(CurrentGame.BonusWon, 1);
            switch (c.state) {
                case PlayState::Pairs:
                    EXPECT_EQ(CurrentGame.BonusPerfect, 1);
                    EXPECT_EQ(clicks, 16);  // eight pairs, two clicks each, no mismatch
                    break;
                case PlayState::MixUp:
                    // It followed the card that adds points.
                    EXPECT_GT(CurrentGame.BonusPoints, 0);
                    EXPECT_EQ(CurrentGame.BonusMove, 0);
                    EXPECT_EQ(clicks, 1);
                    break;
                case PlayState::PhantomsPath:
                    EXPECT_EQ(clicks, kPathColumns);
                    break;
                case PlayState::SplatABat:
                    EXPECT_GE(CurrentGame.BonusPoints, 3 * kBatPointsPerHit);
                    // Only bats it sees: a click misses only when its bat drops in the moment
                    // the hand arrives (each miss also takes a hit away).
                    EXPECT_GE(CurrentGame.BonusPoints, clicks * kBatPointsPerHit * 2 / 3);
                    break;
                default:
                    break;
            }
        }
    }
}

// A player who remembers nothing still plays: it guesses, and the games that end at the first
// wrong pick end by its clicks long before their time-outs.
TEST_F(AutoBonusGames, APlayerWhoForgetsEverythingStillPlaysByGuessing) {
    for (const SBonusCase& c : kBonusCases) {
        for (uint32_t seed : {4u, 5u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            int32_t clicks = 0;
            const double seconds = PlayWithPlayer(c, "memory=0,react=0.3", seed, clicks);
            ASSERT_GT(seconds, 0.0) << "the game never handed back";
            EXPECT_GT(clicks, 0);
            if (c.state != PlayState::Pairs && c.before > 0.0) {
                EXPECT_LT(seconds, c.before);
            }
        }
    }
}

// ---- The prize round ------------------------------------------------------------------------

TEST(AutoPrizeChoices, TheSmartOfferComparesWithWhatTheRememberedCardsPromise) {
    PrizeCards cards{};
    const int32_t values[kPrizeCards] = {0, 0, 50, 100, 150, 200, 250, 300, 400, 500};
    SPrizeMemory memory;
    memory.total = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        cards[i].value = values[i];
        memory.total += values[i];
        memory.value[i] = kForgotten;
    }
    // Nothing remembered: two cards at the average of 195.
    EXPECT_DOUBLE_EQ(ExpectedPicks(memory, cards), 390.0);
    // The two best remembered: 900; one remembered (500) and the rest unknown: 500 plus the
    // average of the other nine (1450 / 9).
    memory.value[9] = 500;
    EXPECT_NEAR(ExpectedPicks(memory, cards), 500.0 + 1450.0 / 9.0, 1e-9);
    memory.value[8] = 400;
    EXPECT_DOUBLE_EQ(ExpectedPicks(memory, cards), 900.0);
    // A remembered zero card is worth less than a card not remembered: it is not picked.
    SPrizeMemory zeros = memory;
    zeros.value.fill(kForgotten);
    zeros.value[0] = 0;
    std::mt19937 random(1);
    for (int32_t draw = 0; draw < 20; ++draw) {
        EXPECT_NE(ChooseRememberedCard(zeros, cards, random), 0);
    }
    EXPECT_EQ(ChooseRememberedCard(memory, cards, random), 9);

    struct SCase {
        EOfferPolicy policy;
        int32_t offer;
        bool takes;
    };
    const SCase cases[] = {
        {EOfferPolicy::Take, 50, true},    {EOfferPolicy::Leave, 5000, false},
        {EOfferPolicy::Smart, 850, false}, {EOfferPolicy::Smart, 900, true},
        {EOfferPolicy::Smart, 950, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.offer);
        EXPECT_EQ(TakesOffer(c.policy, c.offer, memory, cards), c.takes);
    }
}

// The round on the shipped assets (GB_GAME_DATA: the built archives' folder; autoplay_test.sh
// runs these with it): the cards are pictures of a size, so the player's clicks at the card
// slots and the offer's buttons hit them as a mouse's would.
class AutoPrizeRoundAssets : public ::testing::Test {
protected:
    void SetUp() override {
        const char* built = std::getenv("GB_GAME_DATA");
        if (built == nullptr || *built == '\0') {
            GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
        }
        m_Built = built;
    }

    std::unique_ptr<testsupport::GameSession> Start(uint32_t seed) {
        testsupport::SGameSessionOptions options;
        options.createEnvironment = true;
        options.attachPlatform = true;
        options.seed = seed;
        options.userKeys = {{"PlatformPerformanceLevel", "20"}};
        auto session = std::make_unique<testsupport::GameSession>("auto-prize", options);
        for (const char* archive : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
            std::filesystem::create_symlink(m_Built / archive, session->Folder() / archive);
        }
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);
        SetDefaultArchive("data2.dpk");
        SetArchivePassword(GetGameArchivePassword().c_str());
        EXPECT_TRUE(InitialiseGameScene());
        return session;
    }

    std::filesystem::path m_Built;
};

TEST_F(AutoPrizeRoundAssets, TheOfferIsTakenOrLeftAndTheRememberedBestCardsArePicked) {
    struct SCase {
        const char* spec;
        uint32_t seed;
        bool takes;
    };
    // A player quicker than the fastest shuffle (0.1 s a swap) follows every card it remembers.
    const SCase cases[] = {
        {"offer=take,react=0.3", 31, true},
        {"offer=leave,memory=1,react=0.05", 32, false},
        {"offer=leave,memory=1,react=0.05", 33, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " seed " + std::to_string(c.seed));
        auto session = Start(c.seed);
        SAutoSpec spec;
        std::string error;
        ASSERT_TRUE(ParseAutoSpec(c.spec, spec, error)) << error;
        CAutoPlayer player;
        player.Start(spec, c.seed);
        double pickSeconds = -1.0;
        const prizetest::SRoundResult result = prizetest::PlayPrizeRound(
            {0, 3, 6, 8, 9},
            [&](const prizetest::SRoundFrame& f) {
                if (f.phase == EPrizeStep::Pick) {
                    pickSeconds = f.phaseSeconds;
                }
            },
            // A decided prize is paid even when the program stops before the video.
            [](PlayState, int32_t framesSinceHandOver) {
                if (framesSinceHandOver == 1) {
                    CEng::RequestQuit();
                }
            });
        player.Stop();
        ASSERT_EQ(result.endedIn, PlayState::Congratulations);
        const int32_t taken = prizetest::JournalSub("EndGame", "OfferTaken");
        if (c.takes) {
            EXPECT_EQ(taken, 1);
            EXPECT_EQ(player.ClicksIn(PlayState::PrizeRound), 1);
            EXPECT_GT(result.prizeAtHandOver, 0);
            continue;
        }
        EXPECT_NE(taken, 1);
        // Leave, then the two best cards, where the shuffle put them, before the time-out.
        EXPECT_EQ(player.ClicksIn(PlayState::PrizeRound), 3);
        EXPECT_GE(pickSeconds, 0.0);
        EXPECT_LT(pickSeconds, 9.0);
        std::vector<int32_t> values;
        for (const SPrizeCard& card : result.cards) {
            values.push_back(card.value);
        }
        std::sort(values.rbegin(), values.rend());
        EXPECT_EQ(result.prizeAtHandOver, values[0] + values[1]);
        EXPECT_EQ(prizetest::JournalTotal("CashOut"), values[0] + values[1]);
    }
}

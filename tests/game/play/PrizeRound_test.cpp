// The prize round and the game's end, played headless in virtual time on the local platform:
// the round's phases and times, take and leave, the picks a time-out makes, the journal's
// "EndGame" lines, the hand-over to the end videos, and the cash out into the handles, the
// journal and the bank. The scene is built without assets: presses go through SimulatePress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PrizeRoundDriver.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/play/Congratulations.h"
#include "game/play/CurrentGame.h"
#include "game/play/GameOver.h"
#include "game/play/PrizeRound.h"
#include "game/play/PrizeRules.h"
#include "support/GameHarness.h"

using namespace testsupport;
using namespace prizetest;

namespace {

// Builds a session with an environment and the platform attached, passes the performance level
// through the "PlatformPerformanceLevel" user key, and uses one default seed, so every test that
// doesn't pass its own starts from the same seed.
SGameSessionOptions LocalSession(const char* performanceLevel = "20", uint32_t seed = 20261213) {
    SGameSessionOptions options;
    options.createEnvironment = true;
    options.attachPlatform = true;  // build key "11" is 0: the local platform
    options.seed = seed;
    options.userKeys = {{"PlatformPerformanceLevel", performanceLevel}};
    return options;
}

// Tests only compare this before and after a round, so what the bank held at the start doesn't
// matter.
int32_t Bank() {
    return g_PlatformCommunicationProtocols.GetBank(true);
}

// Picks the cards of monsters that weren't collected; with {7, 9} collected, eight of the ten
// cards qualify.
bool ZeroCard(const SPrizeCard& card) {
    return card.value == 0;
}

}  // namespace

// Each case plays a fresh session; the two expected sequences differ only in the Camera phase, and
// taking the offer goes straight to Finish with no Pick phase.
TEST(PrizeRound, PhasesRunInOrderAndTheBoardClosesOnlyOnAFastMachine) {
    struct SCase {
        const char* level;
        std::vector<EPrizeStep> phases;
    };
    const SCase cases[] = {
        {"20",
         {EPrizeStep::EndOfBoard, EPrizeStep::Camera, EPrizeStep::LayOut, EPrizeStep::Memorise,
          EPrizeStep::Shuffle, EPrizeStep::TakeOrLeave, EPrizeStep::Finish}},
        {"40",
         {EPrizeStep::EndOfBoard, EPrizeStep::LayOut, EPrizeStep::Memorise, EPrizeStep::Shuffle,
          EPrizeStep::TakeOrLeave, EPrizeStep::Finish}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.level);
        GameSession session("prize-phases", LocalSession(c.level));
        // The -1 values stay put when a phase is never seen; cameraSeconds is checked only when
        // the case expects a Camera phase.
        double cameraSeconds = -1.0;
        double memoriseSeconds = -1.0;
        double shuffleStart = -1.0;
        double shuffleSeconds = -1.0;
        int32_t rounds = -1;
        float swap = 0.0f;
        auto take = TakeTheOffer();
        const SRoundResult result = PlayPrizeRound({2, 9}, [&](const SRoundFrame& f) {
            // Each frame overwrites the value, so what is left is the phase's last-seen age, up to
            // a frame short of its real length.
            if (f.phase == EPrizeStep::Camera) {
                cameraSeconds = f.phaseSeconds;
            } else if (f.phase == EPrizeStep::Memorise) {
                memoriseSeconds = f.phaseSeconds;
            } else if (f.phase == EPrizeStep::Shuffle) {
                // Rounds and swap time are read once, on the Shuffle phase's first frame, when the
                // round has set them for this shuffle.
                if (shuffleStart < 0) {
                    shuffleStart = NowSeconds();
                    rounds = CurrentGame.ShuffleRounds;
                    swap = CurrentGame.SwapSeconds;
                }
                shuffleSeconds = NowSeconds() - shuffleStart;
            }
            // Called every frame so TakeTheOffer can press the take button once, 1.2 s into
            // TakeOrLeave.
            take(f);
        });
        // The first phase starts and ends within the frame the round is entered in, so a frame's
        // start may never see it: compare from the first phase that lasts a frame.
        const auto lasting = [](auto phases) {
            // Only a front entry equal to the enum's zero is dropped; the lambda takes its vector
            // by value, so both lists are trimmed on copies.
            if (!phases.empty() && static_cast<int32_t>(phases.front()) == 0) {
                phases.erase(phases.begin());
            }
            return phases;
        };
        EXPECT_EQ(lasting(result.phases), lasting(c.phases));
        // Monsters 2 and 9 carry 150 and 500, so the two best cards total 650.
        EXPECT_EQ(CurrentGame.BestTwo, 150 + 500);
        // The gates take 1.25 s and the five camera legs 0.35 s each.
        if (c.phases[1] == EPrizeStep::Camera) {
            // Expected 1.25 + 5 × 0.35 = 3.0 s, within three frames at 24 a second.
            EXPECT_NEAR(cameraSeconds, 1.25 + 5 * 0.35, 3.0 / 24.0);
        }
        // Nobody clicks: the memorising runs its 9 s.
        EXPECT_NEAR(memoriseSeconds, 9.0, 2.0 / 24.0);
        // 4 to 7 rounds at level 0's 0.1 s a swap, after a pause of 1 s.
        EXPECT_GE(rounds, 4);
        EXPECT_LE(rounds, 7);
        EXPECT_FLOAT_EQ(swap, 0.1f);
        // The tolerance grows with the rounds: for 5 rounds the expected 1.5 s may be off by (5 +
        // 3) / 24 ≈ 0.33 s, about a frame per swap plus three.
        EXPECT_NEAR(shuffleSeconds, 1.0 + rounds * 0.1, (rounds + 3) / 24.0);
        // The offer taken is above zero here, so the round hands over to the congratulations.
        EXPECT_EQ(result.endedIn, PlayState::Congratulations);
    }
}

TEST(PrizeRound, TheTenCardsHoldTheCollectedCashInRandomSlots) {
    GameSession session("prize-cards", LocalSession("40"));
    // Taking the offer ends the round without picks, so the cards recorded at hand-over are still
    // laid out as dealt.
    const SRoundResult result = PlayPrizeRound({0, 4, 9}, TakeTheOffer());
    std::vector<int32_t> monsters;
    int32_t cash = 0;
    int32_t zeros = 0;
    for (const SPrizeCard& card : result.cards) {
        monsters.push_back(card.monster);
        cash += card.value;
        zeros += card.value == 0 ? 1 : 0;
        const bool collected = card.monster == 0 || card.monster == 4 || card.monster == 9;
        // A card holds its monster's cash only if that monster was collected; every other card is
        // worth 0.
        EXPECT_EQ(card.value, collected ? MonsterCards[static_cast<size_t>(card.monster)].cash : 0);
    }
    std::sort(monsters.begin(), monsters.end());
    // Sorted, the monsters must be 0 to 9 once each: one card per monster, none repeated or
    // missing.
    EXPECT_EQ(monsters, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(cash, 50 + 150 + 500);
    // Ten cards less the three collected leave seven zero cards.
    EXPECT_EQ(zeros, 7);
    // Not simply dealt in monster order.
    bool shuffled = false;
    for (size_t i = 0; i < result.cards.size(); ++i) {
        // The deal counts as shuffled if any card lies away from the slot matching its monster
        // number.
        shuffled |= result.cards[i].monster != static_cast<int32_t>(i);
    }
    EXPECT_TRUE(shuffled);
}

TEST(PrizeRound, AClickEndsTheMemorisingOnlyAfterTwoSeconds) {
    struct SCase {
        double clickAt;
        double expectedEnd;
    };
    // A click at 1.0 s is ignored and the memorising runs its full 9 s; a click at 2.5 s ends it
    // at once.
    for (const SCase& c : {SCase{1.0, 9.0}, SCase{2.5, 2.5}}) {
        SCOPED_TRACE(c.clickAt);
        GameSession session("prize-memorise", LocalSession("40"));
        double ended = -1.0;
        bool clicked = false;
        auto take = TakeTheOffer();
        PlayPrizeRound({9}, [&](const SRoundFrame& f) {
            if (f.phase == EPrizeStep::Memorise) {
                // Kept up to date on every Memorise frame, so after the round it holds how long
                // the phase lasted, within a frame.
                ended = f.phaseSeconds;
                if (!clicked && f.phaseSeconds >= c.clickAt) {
                    // The driver's Click presses now and releases at the start of the next frame.
                    Click(400, 300);
                    clicked = true;
                }
            }
            take(f);
        });
        EXPECT_NEAR(ended, c.expectedEnd, 2.0 / 24.0);
    }
}

TEST(PrizeRound, TakingTheOfferPaysItAndJournalsNoCards) {
    GameSession session("prize-take", LocalSession("40"));
    const int32_t bankBefore = Bank();
    const float mainBefore = g_GameSettings.GetHandle("Main");
    int32_t offered = -1;
    auto take = TakeTheOffer();
    const SRoundResult result = PlayPrizeRound({8, 9}, [&](const SRoundFrame& f) {
        if (f.phase == EPrizeStep::TakeOrLeave) {
            // Read on every TakeOrLeave frame, so it holds the offer as it stood just before the
            // round moved on.
            offered = CurrentGame.Prize;
        }
        take(f);
    });
    // Level 0 offers 5 to 15 per cent of the two best cards (1000), in steps of 50.
    ASSERT_GE(offered, 50);
    // 5 to 15 per cent of 1000 in steps of 50 leaves 50, 100 or 150.
    EXPECT_LE(offered, 150);
    EXPECT_EQ(offered % 50, 0);
    EXPECT_EQ(result.endedIn, PlayState::Congratulations);
    EXPECT_EQ(result.prizeAtHandOver, offered);
    EXPECT_EQ(JournalSub("EndGame", "OfferTaken"), 1);
    EXPECT_EQ(JournalSub("EndGame", "OfferTakenCash"), offered);
    // -1 means the sub-count is absent: taking the offer writes no card lines at all.
    EXPECT_EQ(JournalSub("EndGame", "Card Cash Total"), -1);
    EXPECT_EQ(JournalSub("EndGame", "Card1 Cash"), -1);
    // Paid once: bank, journal and "Main" all moved by the offer; nothing left owed.
    EXPECT_EQ(Bank() - bankBefore, offered);
    EXPECT_EQ(JournalTotal("CashOut"), offered);
    EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main") - mainBefore, static_cast<float>(offered));
    EXPECT_TRUE(g_OwedPayments.Entries().empty());
    // The prize is cleared once paid.
    EXPECT_EQ(CurrentGame.Prize, 0);
}

TEST(PrizeRound, LeavingAndPickingTwoZeroCardsEndsInTheGameOver) {
    GameSession session("prize-zero", LocalSession("40"));
    const int32_t bankBefore = Bank();
    const SRoundResult result = PlayPrizeRound({7, 9}, LeaveAndPick(ZeroCard));
    // Two zero cards make a prize of 0, and a prize of 0 hands over to the game over.
    EXPECT_EQ(result.endedIn, PlayState::GameOver);
    EXPECT_EQ(result.prizeAtHandOver, 0);
    // 0 rather than -1: after leaving, the card lines are written even when they hold nothing.
    EXPECT_EQ(JournalSub("EndGame", "Card Cash Total"), 0);
    EXPECT_EQ(JournalSub("EndGame", "Card1 Cash"), 0);
    EXPECT_EQ(JournalSub("EndGame", "Card2 Cash"), 0);
    EXPECT_EQ(JournalSub("EndGame", "OfferTaken"), -1);
    // JournalTotal gives 0, not -1, so a "CashOut" entry is still written for a nothing prize.
    EXPECT_EQ(JournalTotal("CashOut"), 0);
    EXPECT_EQ(Bank(), bankBefore);
}

TEST(PrizeRound, TimeOutsLeaveTheOfferAndPickZeroCardsFirstThenTheLowestCash) {
    struct SCase {
        const char* name;
        std::initializer_list<int32_t> collected;
        int32_t prize;
        int32_t first;
        int32_t second;
    };
    // Every monster but 3: one zero card, then monster 0's 50 is the lowest cash.
    // Nothing collected: two zero cards and no prize.
    const SCase cases[] = {
        {"one zero card", {0, 1, 2, 4, 5, 6, 7, 8, 9}, 50, 0, 50},
        {"all zero cards", {}, 0, 0, 0},
        {"no zero card", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 100, 50, 50},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession session("prize-timeouts", LocalSession("40"));
        double pickStart = -1.0;
        double pickEnd = -1.0;
        // The player never presses, so both the offer and each pick are left to time out.
        const SRoundResult result = PlayPrizeRound(c.collected, [&](const SRoundFrame& f) {
            if (f.phase == EPrizeStep::Pick) {
                // The start is fixed on the first Pick frame, and the end moves on with every
                // later one.
                pickStart = pickStart < 0 ? NowSeconds() : pickStart;
                pickEnd = NowSeconds();
            }
        });
        EXPECT_EQ(result.prizeAtHandOver, c.prize);
        // Only a prize above 0 leads to the congratulations.
        EXPECT_EQ(result.endedIn, c.prize > 0 ? PlayState::Congratulations : PlayState::GameOver);
        // The card lines follow the cards' order on the table, not the order of the picks.
        std::vector<int32_t> lines = {JournalSub("EndGame", "Card1 Cash"),
                                      JournalSub("EndGame", "Card2 Cash")};
        // Sorted, the check ignores which line holds which card.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<int32_t>{c.first, c.second}));
        EXPECT_EQ(JournalSub("EndGame", "Card Cash Total"), c.prize);
        // Each time-out gives the player a fresh 10 s.
        EXPECT_NEAR(pickEnd - pickStart, 20.0, 3.0 / 24.0);
        // "CashOut" matches the prize in every case, including the empty one.
        EXPECT_EQ(JournalTotal("CashOut"), c.prize);
    }
}

TEST(PrizeRound, CashOutSharesATopPrizeWithSlushAndPaysTheWholePrize) {
    struct SCase {
        std::initializer_list<int32_t> collected;
        float slush;
        int32_t prize;
        float slushAfter;
        float mainGain;
    };
    // With 1000 won and "Slush" at -600, 500 goes to "Slush" (to -100) and 500 to "Main"; at -400
    // all 1000 goes to "Main"; the 800 prizes leave "Slush" alone at -900 and at -500.
    const SCase cases[] = {
        {{8, 9}, -600.0f, 1000, -100.0f, 500.0f},
        {{8, 9}, -400.0f, 1000, -400.0f, 1000.0f},
        {{6, 9}, -900.0f, 800, -900.0f, 800.0f},
        {{7, 9}, -500.0f, 800, -500.0f, 800.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.prize);
        SCOPED_TRACE(c.slush);
        GameSession session("prize-slush", LocalSession("40"));
        const int32_t bankBefore = Bank();
        float mainBefore = 0.0f;
        bool set = false;
        // Only collected cards can reach 300 here, since all others are 0, so the two picks are
        // the two collected cards.
        auto pick = LeaveAndPick([](const SPrizeCard& card) { return card.value >= 300; });
        const SRoundResult result = PlayPrizeRound(c.collected, [&](const SRoundFrame& f) {
            // "Slush" is set on the round's first frame and "Main" read then, so the gain measured
            // is the cash out's alone.
            if (!set) {
                g_GameSettings.SetHandle("Slush", c.slush);
                mainBefore = g_GameSettings.GetHandle("Main");
                set = true;
            }
            pick(f);
        });
        // A different prize would make the remaining checks meaningless, so the case stops here.
        ASSERT_EQ(result.prizeAtHandOver, c.prize);
        EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Slush"), c.slushAfter);
        EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main") - mainBefore, c.mainGain);
        EXPECT_EQ(JournalTotal("CashOut"), c.prize);
        // However the prize is split between the handles, the bank takes the whole of it.
        EXPECT_EQ(Bank() - bankBefore, c.prize);
    }
}

TEST(PrizeRound, ADecidedPrizeIsPaidWhenTheQuitRequestComesBeforeTheVideo) {
    struct SCase {
        const char* name;
        bool takeFirst;  // the quit comes after taking the offer, or while it is still offered
        int32_t paid;    // -1: the offer
    };
    for (const SCase& c :
         {SCase{"taken, then quit", true, -1}, SCase{"quit while offered", false, 0}}) {
        SCOPED_TRACE(c.name);
        GameSession session("prize-quit", LocalSession("40"));
        const int32_t bankBefore = Bank();
        const float mainBefore = g_GameSettings.GetHandle("Main");
        int32_t offered = -1;
        auto take = TakeTheOffer();
        // In the first case the quit comes in Finish after taking; in the second it comes 1.2 s
        // into the offer, before anything is decided.
        PlayPrizeRound({8, 9}, [&](const SRoundFrame& f) {
            if (f.phase == EPrizeStep::TakeOrLeave) {
                offered = CurrentGame.Prize;
                if (c.takeFirst) {
                    take(f);
                } else if (f.phaseSeconds > 1.2) {
                    CEng::RequestQuit();
                }
            }
            if (f.phase == EPrizeStep::Finish) {
                CEng::RequestQuit();  // the round's last pause, before the congratulations
            }
        });
        // Clears the quit so the next case's game doesn't start with it still raised.
        CEng::ClearQuitRequest();
        // For the taken case the expected payment is whatever offer was seen; otherwise it is the
        // case's 0.
        const int32_t expected = c.paid < 0 ? offered : c.paid;
        EXPECT_EQ(Bank() - bankBefore, expected);
        EXPECT_EQ(JournalTotal("CashOut"), expected);
        EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main") - mainBefore,
                        static_cast<float>(expected));
        // Nothing may be left owed for a later payment either way.
        EXPECT_TRUE(g_OwedPayments.Entries().empty());
    }
}

TEST(PrizeRound, AQuitDuringTheCongratulationsNeitherUndoesNorRepeatsThePayment) {
    GameSession session("prize-quit-video", LocalSession("40"));
    const int32_t bankBefore = Bank();
    int32_t offered = -1;
    auto take = TakeTheOffer();
    PlayPrizeRound(
        {8, 9},
        [&](const SRoundFrame& f) {
            // Holds the prize last seen while the offer stood, the amount that gets paid.
            offered = f.phase == EPrizeStep::TakeOrLeave ? CurrentGame.Prize : offered;
            take(f);
        },
        [](PlayState state, int32_t frames) {
            // Raises the quit on every congratulations frame from the second after hand-over until
            // the game stops.
            if (state == PlayState::Congratulations && frames >= 1) {
                CEng::RequestQuit();
            }
        });
    CEng::ClearQuitRequest();
    // The bank moved by the offer exactly once, despite the quit during the video.
    EXPECT_EQ(Bank() - bankBefore, offered);
    EXPECT_EQ(JournalTotal("CashOut"), offered);
}

TEST(GameEnd, PrizePicturesAndTheDrawnAmountAboveTen) {
    GameSession session("prize-pictures", LocalSession("40"));
    // Prizes up to 1000 map to packed pictures; 1300 has none.
    EXPECT_STREQ(PrizePicture(50), "TexPack.tid>>50p.tga");
    EXPECT_STREQ(PrizePicture(950), "TexPack.tid>>9-50.tga");
    EXPECT_STREQ(PrizePicture(1000), "TexPack.tid>>10.tga");
    EXPECT_EQ(PrizePicture(1300), nullptr);
    // No picture for a prize above £10: its amount is drawn instead (the font is there even
    // without the game's assets).
    CNode2D* drawn = MakePrizePicture(1300);
    // Only checked when a node comes back; 0 gives no node at all.
    if (drawn != nullptr) {
        EXPECT_GT(drawn->imageWidth, 0);
        EXPECT_GT(drawn->imageHeight, 0);
    }
    EXPECT_EQ(MakePrizePicture(0), nullptr);
}

// On the shipped assets (GB_GAME_DATA names the folder of the built archives): the round played
// with real clicks at the positions PrizeRound.h gives, the game-over video's skip, and
// screenshots of the round and the congratulations screen to look at.
class PrizeRoundAssets : public ::testing::Test {
protected:
    // Without GB_GAME_DATA every test of the fixture is skipped; screenshots go to GB_SHOTS, or to
    // the working folder when it is unset or empty.
    void SetUp() override {
        const char* built = std::getenv("GB_GAME_DATA");
        if (built == nullptr || *built == '\0') {
            GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
        }
        m_Built = built;
        const char* shots = std::getenv("GB_SHOTS");
        m_Shots = shots != nullptr && *shots != '\0' ? std::filesystem::path(shots)
                                                     : std::filesystem::current_path();
    }

    // Links the four built archives into the session's folder, then installs media, node hooks,
    // default archive and password before building the scene, so the scene loads from those
    // archives; the returned pointer keeps the session alive.
    std::unique_ptr<GameSession> Start(const char* name) {
        auto session = std::make_unique<GameSession>(name, LocalSession("20"));
        for (const char* archive : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
            std::filesystem::create_symlink(m_Built / archive, session->Folder() / archive);
        }
        g_VideoDevice.clearColour = 0xFF000000u;
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);
        SetDefaultArchive("data2.dpk");
        SetArchivePassword(GetGameArchivePassword().c_str());
        EXPECT_TRUE(InitialiseGameScene());
        return session;
    }

    std::string Shot(const char* name) const { return (m_Shots / name).string(); }

    // A static member of this name hides the driver's Click inside the fixture, so the call is
    // qualified.
    static void Click(SPrizePoint at) { prizetest::Click(at.x, at.y); }

    std::filesystem::path m_Built;
    std::filesystem::path m_Shots;
};

// Collecting {0, 3, 6, 8, 9} puts two 500 cards on the table, and picking both wins 1000.
TEST_F(PrizeRoundAssets, PlayedWithClicksAndSeen) {
    auto session = Start("prize-assets");
    std::vector<std::string> shots;
    // Each path is recorded before the screenshot is asked for, so the test can check later that
    // every file was written.
    auto shoot = [&](const char* name) {
        shots.push_back(Shot(name));
        g_VideoDevice.RequestScreenshot(shots.back().c_str());
    };
    bool memorised = false;
    bool offered = false;
    int32_t picks = 0;
    double lastPick = 0.0;
    bool leftClicked = false;
    const SRoundResult result = PlayPrizeRound(
        {0, 3, 6, 8, 9},
        [&](const SRoundFrame& f) {
            if (f.phase == EPrizeStep::Memorise && f.phaseSeconds > 2.5 && !memorised) {
                shoot("prize-memorise.png");
                memorised = true;
            } else if (f.phase == EPrizeStep::TakeOrLeave && f.phaseSeconds > 1.5 && !offered) {
                shoot("prize-offer.png");
                offered = true;
            } else if (f.phase == EPrizeStep::TakeOrLeave && f.phaseSeconds > 1.7 && !leftClicked) {
                Click(kLeaveButtonAt);
                leftClicked = true;
            } else if (f.phase == EPrizeStep::Pick && picks < 2 &&
                       f.phaseSeconds - lastPick > 1.0) {
                // The two best cards, clicked where they lie now.
                const PrizeCards& cards = PrizeRoundCards();
                // The cards move during the shuffle, so each 500 card is clicked at its node's
                // current position, one pick per frame, at least 1 s apart.
                for (size_t i = 0; i < cards.size(); ++i) {
                    if (!cards[i].picked && cards[i].value == 500) {
                        const CNode2D* card = FindNode2D(kPrizeRoundItems, static_cast<int32_t>(i));
                        ASSERT_NE(card, nullptr);
                        Click({static_cast<int32_t>(card->x), static_cast<int32_t>(card->y)});
                        ++picks;
                        lastPick = f.phaseSeconds;
                        break;
                    }
                }
            } else if (f.phase == EPrizeStep::Finish && shots.size() == 2) {
                shoot("prize-picked.png");
            }
        },
        [&](PlayState state, int32_t frames) {
            // 72 frames after hand-over is 3 s into the congratulations at 24 a second.
            if (state == PlayState::Congratulations && frames == 72) {
                shoot("prize-congratulations.png");
            }
        });
    EXPECT_EQ(result.endedIn, PlayState::Congratulations);
    EXPECT_EQ(result.prizeAtHandOver, 1000);
    EXPECT_EQ(JournalTotal("CashOut"), 1000);
    for (const std::string& shot : shots) {
        EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    }
    // Memorise, offer, picked and congratulations screenshots: four in all.
    EXPECT_EQ(shots.size(), 4u);
}

TEST_F(PrizeRoundAssets, TheGameOverVideoIsSkippedOnlyAfterOneAndAHalfSeconds) {
    struct SCase {
        int32_t clickFrame;  // frames after the hand-over (24 a second)
        bool skips;
    };
    // A click 1 s into the video is ignored; a click at 2 s skips it.
    for (const SCase& c : {SCase{24, false}, SCase{48, true}}) {
        SCOPED_TRACE(c.clickFrame);
        auto session = Start("prize-gameover");
        int32_t lastSeen = -1;
        bool videoShown = false;
        // Only monster 9 is collected and both picks are zero cards, so the prize is 0 and the
        // game over follows.
        auto pick = LeaveAndPick(ZeroCard);
        PlayPrizeRound({9}, pick, [&](PlayState state, int32_t frames) {
            ASSERT_EQ(state, PlayState::GameOver);
            lastSeen = frames;
            // Two frames after hand-over the full-screen video node must be visible.
            if (frames == 2) {
                const CNode2D* screen = FindNode2D("FullScreenVideo#1", 0);
                videoShown = screen != nullptr && screen->IsVisible();
            }
            if (frames == c.clickFrame) {
                Click({400, 300});
            }
            // If the click didn't skip, this quit ends the game 12 frames later.
            if (frames == c.clickFrame + 12) {
                CEng::RequestQuit();  // the video still runs: end the test's game here
            }
        });
        CEng::ClearQuitRequest();
        EXPECT_TRUE(videoShown);
        if (c.skips) {
            // A skip ends the game, so the watcher stops being called within two frames of the
            // click.
            EXPECT_LE(lastSeen, c.clickFrame + 2);
        } else {
            EXPECT_EQ(lastSeen, c.clickFrame + 12);
        }
    }
}

TEST_F(PrizeRoundAssets, APrizeAboveTenPoundsIsDrawnLikeThePictures) {
    auto session = Start("prize-drawn");
    CNode2D* picture = MakePrizePicture(1000);
    CNode2D* drawn = MakePrizePicture(1300);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(drawn, nullptr);
    // Both nodes go on the active layer at x 400, the picture at y 200 and the drawn amount at y
    // 400, to be compared in one screenshot.
    const int32_t layer = g_VideoDevice.ActiveLayer();
    for (const auto& [node, y] : {std::pair{picture, 200.0f}, std::pair{drawn, 400.0f}}) {
        node->x = 400.0f;
        node->y = y;
        node->opacity = 1.0f;
        node->AddToLayers(layer);
    }
    // The drawn amount is about the size of a prize picture.
    EXPECT_GT(drawn->imageWidth, picture->imageWidth / 2);
    EXPECT_LE(drawn->imageWidth, picture->imageWidth + 8);
    EXPECT_LE(drawn->imageHeight, picture->imageHeight + 8);
    const std::string shot = Shot("prize-drawn-1300.png");
    g_VideoDevice.RequestScreenshot(shot.c_str());
    // Two frames are run so the screenshot is written before its file is checked.
    session->RunFrames(2);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

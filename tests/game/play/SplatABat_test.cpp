// SPLAT-A-BAT: the net hit count, and the game on the bonus table driven by clicks and
// presses, through to the result it hands back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "MiniGameFixture.h"
#include "engine/video/Node2D.h"
#include "game/flow/GameNodes2D.h"
#include "game/play/BonusDraws.h"
#include "game/play/BonusTable.h"
#include "game/play/SplatABat.h"

// Feeds each case's picks through CountBatPick one at a time from zero, checking the count is
// never negative and ends at the expected value. For example, hit, miss, hit goes 1, 0, 1.
TEST(SplatABatRules, HitsCountUpAndMissesNeverGoBelowZero) {
    struct SCase {
        const char* what;
        std::vector<bool> picks;  // true: the disc was up
        int32_t hits;
    };
    const SCase cases[] = {
        {"no picks", {}, 0},
        {"a miss first", {false}, 0},
        {"three misses after two hits", {true, true, false, false, false}, 0},
        {"a hit after misses at 0", {false, false, true}, 1},
        {"twelve hits", std::vector<bool>(12, true), 12},
        {"hit, miss, hit", {true, false, true}, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t hits = 0;
        for (bool up : c.picks) {
            // Each call takes the previous result, so a miss at zero stays at zero, as in "a hit
            // after misses at 0", which goes 0, 0, 1.
            hits = CountBatPick(hits, up);
            EXPECT_GE(hits, 0);
        }
        EXPECT_EQ(hits, c.hits);
    }
}

namespace {

class SplatABatGame : public minigame::MiniGameTest {};

}  // namespace

// Plays a whole round per case, making one pick by click or press on a third playing frame at
// most. It then checks the timing, the bats up, the count after each pick and what the game hands
// back. For example, HHHMH nets 1, 2, 3, 2, 3, giving 3 hits and 30 points.
TEST_F(SplatABatGame, CountsNetHitsAndHandsBackTenPointsEach) {
    struct SCase {
        const char* what;
        std::string picks;  // H: hit a bat that is up, M: pick a disc that is down
        bool clicks;
        int32_t hits;
    };
    const SCase cases[] = {
        {"three misses after two hits leave none", "HHMMM", true, 0},
        {"twelve hits give 120", "HHHHHHHHHHHH", false, 12},
        {"a miss first costs nothing", "MH", true, 1},
        {"hits and misses net out", "HHHMH", false, 3},
        {"no picks at all", "", false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fixed seed and a fresh game for every case, so cases do not carry state into one
        // another.
        CEng::SetRandomState(4242);
        SplatABatReset();
        size_t next = 0;
        int32_t wait = 0;
        int32_t mostUp = 0;
        int32_t seenUp = 0;
        size_t spritesBefore = 0;
        size_t spritesMade = 0;
        bool scoreShown = false;
        // Time at which each disc was seen coming up, or -1 once it has been seen down.
        std::array<double, kBatDiscs> upSince{};
        // One count per pick, read on the first playing frame after that pick.
        std::vector<int32_t> hitsAfter;
        const double seconds = Play(PlayState::SplatABat, SplatABatStep, [&](double now) {
            // Frames outside the round proper are ignored entirely.
            if (!SplatABatPlaying()) {
                return;
            }
            if (CNode2D* score = FindNode2D("Dynamic2D", 0)) {
                scoreShown =
                    scoreShown || (score->IsVisible() && score->x == 453.0f && score->y == 97.0f);
            }
            // Only growth of the 2D node list is added, so removals meanwhile cannot make the
            // total wrap.
            spritesMade +=
                GameNodes2D.size() > spritesBefore ? GameNodes2D.size() - spritesBefore : 0;
            spritesBefore = GameNodes2D.size();
            int32_t up = 0;
            for (int32_t item = 0; item < kBatDiscs; ++item) {
                if (!SplatABatIsUp(item)) {
                    upSince[static_cast<size_t>(item)] = -1.0;
                    continue;
                }
                ++up;
                if (upSince[static_cast<size_t>(item)] < 0.0) {
                    upSince[static_cast<size_t>(item)] = now;
                    ++seenUp;
                }
            }
            mostUp = std::max(mostUp, up);
            // Right after a pick, next is one ahead of the recorded counts, so exactly one count
            // is taken per pick. Picks are at least three frames apart, so no count is skipped.
            if (next > 0 && hitsAfter.size() < next) {
                hitsAfter.push_back(SplatABatHits());
            }
            // wait advances only while picks remain, and a pick is tried on every third such
            // frame. If no disc suits the pick, the next try comes three frames later.
            if (next >= c.picks.size() || ++wait % 3 != 0) {
                return;
            }
            int32_t item = -1;
            for (int32_t i = 0; i < kBatDiscs && item < 0; ++i) {
                const double since = upSince[static_cast<size_t>(i)];
                // A hit needs a disc seen coming up less than 0.3 seconds ago. A miss needs the
                // most bats up and a disc that is down.
                if (c.picks[next] == 'H' && since >= 0.0 && now - since < 0.3) {
                    item = i;  // a bat that came up lately stays up a while yet
                } else if (c.picks[next] == 'M' && up == kBatMostUp && since < 0.0) {
                    item = i;  // with three up no other comes up this frame
                }
            }
            if (item < 0) {
                return;
            }
            ++next;
            if (c.clicks) {
                ASSERT_TRUE(ClickPiece(EBonusPieces::Discs, item));
            } else {
                PressPieceForPlayer(EBonusPieces::Discs, item);
            }
        });
        // A non-positive time means the round never handed back. Otherwise the round must last 15
        // seconds, finishing at most three frames late.
        ASSERT_GT(seconds, 0.0) << "the game never handed back";
        EXPECT_EQ(next, c.picks.size()) << "the script did not get to make every pick";
        EXPECT_GE(seconds, 15.0);
        EXPECT_LE(seconds, 15.0 + 3.0 / minigame::kFrameRate);
        EXPECT_LE(mostUp, kBatMostUp);
        // More than ten rises over the round show bats keep coming up.
        EXPECT_GT(seenUp, 10);
        EXPECT_TRUE(scoreShown);
        // The count after each pick: never below none.
        int32_t expected = 0;
        for (size_t i = 0; i < hitsAfter.size(); ++i) {
            expected = CountBatPick(expected, c.picks[i] == 'H');
            EXPECT_EQ(hitsAfter[i], expected) << "after pick " << i;
        }
        // A splat for every hit and a floating "+10" or "-10" for every change of the count.
        if (!c.picks.empty()) {
            EXPECT_GT(spritesMade, 0u);
        }
        EXPECT_EQ(CurrentGame.State, PlayState::Bonus);
        // A bonus is won whenever any net hit is left, and each net hit is worth 10 points, so 12
        // hits give 120.
        EXPECT_EQ(CurrentGame.BonusWon, c.hits > 0 ? 1 : 0);
        EXPECT_EQ(CurrentGame.BonusPoints, c.hits * 10);
        EXPECT_EQ(CurrentGame.BonusNextState, StateNumber(PlayState::NumberStop));
        EXPECT_EQ(CurrentGame.BonusMove, 0);
        // When the round ends, the score node and every disc are hidden.
        EXPECT_FALSE(FindNode2D("Dynamic2D", 0)->IsVisible());
        for (int32_t item = 0; item < kBatDiscs; ++item) {
            EXPECT_FALSE(FindPiece(EBonusPieces::Discs, item)->IsVisible());
        }
    }
}

// The same fixture under its own name, for tests that need the built game data.
class SplatABatAssets : public SplatABatGame {};

TEST_F(SplatABatAssets, ScreenshotOfBatsAndASplat) {
    // Without the built assets the test is skipped rather than failed.
    if (!shipped) {
        GTEST_SKIP() << "GB_GAME_DATA is not set (scene_assets_test.sh builds the assets)";
    }
    CEng::SetRandomState(4242);
    SplatABatReset();
    bool hit = false;
    int32_t hitItem = -1;
    int32_t after = 0;
    std::vector<uint32_t> frame;
    std::vector<std::array<int32_t, 2>> centres;  // of every disc, in the picture's frame
    Play(
        PlayState::SplatABat, SplatABatStep,
        [&](double now) {
            // Nothing happens for the first two seconds, so bats have time to come up.
            if (now < 2.0) {
                return;
            }
            if (!hit) {
                // Clicks the first disc that is up while no hit has been scored, remembering which
                // disc. The loop ends once a click lands.
                for (int32_t item = 0; item < kBatDiscs && !hit; ++item) {
                    if (SplatABatIsUp(item) && SplatABatHits() == 0) {
                        hit = ClickPiece(EBonusPieces::Discs, item);
                        hitItem = item;
                    }
                }
                return;
            }
            // Five frames after the hit, a screenshot is requested and each disc's screen centre
            // noted. The frame itself is copied one frame later.
            if (++after == 5) {
                Screenshot("splat-a-bat");
                for (int32_t item = 0; item < kBatDiscs; ++item) {
                    int32_t x = -1;
                    int32_t y = -1;
                    PieceScreenCentre(EBonusPieces::Discs, item, x, y);
                    centres.push_back({x, y});
                }
            }
            if (after == 6) {
                frame = g_VideoDevice.LastFrame();
                CurrentGame.State = PlayState::Bonus;  // enough seen
            }
        },
        5.0);
    ASSERT_TRUE(hit);
    // The copy holds one 32-bit value per pixel, 800 across and 600 down, row by row.
    ASSERT_EQ(frame.size(), 800u * 600u);
    ASSERT_EQ(centres.size(), static_cast<size_t>(kBatDiscs));
    // Every disc is drawn where it stands (a turning one shows at least its edge), and the
    // splat's purple covers the hit one.
    const auto around = [&](const std::array<int32_t, 2>& at, auto&& counts) {
        // Counts the pixels in the 13 by 13 square centred on the point that pass the test,
        // skipping any that fall outside the picture.
        int32_t n = 0;
        for (int32_t y = at[1] - 6; y <= at[1] + 6; ++y) {
            for (int32_t x = at[0] - 6; x <= at[0] + 6; ++x) {
                if (x >= 0 && x < 800 && y >= 0 && y < 600 &&
                    counts(frame[static_cast<size_t>(y) * 800u + static_cast<size_t>(x)])) {
                    ++n;
                }
            }
        }
        return n;
    };
    for (int32_t item = 0; item < kBatDiscs; ++item) {
        // A disc passes with more than 21 non-black pixels (13*13/8 in integer division), with the
        // top byte ignored.
        EXPECT_GT(around(centres[static_cast<size_t>(item)],
                         [](uint32_t c) { return (c & 0xFFFFFFu) != 0; }),
                  13 * 13 / 8)
            << "disc " << item << " at " << centres[static_cast<size_t>(item)][0] << ","
            << centres[static_cast<size_t>(item)][1];
    }
    const auto purple = [](uint32_t c) {
        const int32_t r = static_cast<int32_t>((c >> 16) & 0xFFu);
        const int32_t g = static_cast<int32_t>((c >> 8) & 0xFFu);
        const int32_t b = static_cast<int32_t>(c & 0xFFu);
        // For example, 0x803080 gives r=128, g=48, b=128: red over 60, blue over 90, and green
        // more than 20 below red and 40 below blue, so it counts.
        return r > 60 && b > 90 && g < r - 20 && g < b - 40;
    };
    // The splat must give more than 42 purple pixels (13*13/4) around the hit disc.
    EXPECT_GT(around(centres[static_cast<size_t>(hitItem)], purple), 13 * 13 / 4);
}

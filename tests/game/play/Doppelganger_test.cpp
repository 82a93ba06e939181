// DOPPELGANGER: the set-up's draws, and the game on the bonus table driven by clicks and
// presses, through to the result it hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "MiniGameFixture.h"
#include "engine/core/Eng.h"
#include "engine/video/Node3D.h"
#include "game/play/BonusDraws.h"
#include "game/play/BonusTable.h"
#include "game/play/Doppelganger.h"

// Over 300 seeds, each deal must offer 3 to 6 choices and a sequence of 3 to 6 places, keep every
// monster in its order, and build the sequence only from the offered choices.
TEST(DoppelgangerDeal, ChoicesAreDistinctMonstersAndTheSequenceUsesOnlyThem) {
    bool sawSix = false;
    bool sawThree = false;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        CEng::SetRandomState(seed);
        const SDoppelgangerDeal deal = DealDoppelganger();
        ASSERT_GE(deal.choices, 3);
        ASSERT_LE(deal.choices, 6);
        ASSERT_GE(deal.length, 3);
        ASSERT_LE(deal.length, 6);
        // Both ends of the length range must turn up somewhere across the seeds; this is checked
        // after the loop.
        sawSix = sawSix || deal.length == 6;
        sawThree = sawThree || deal.length == 3;
        // A copy is sorted so the deal stays intact; a shuffle of 0..n-1 sorts back to its
        // indexes.
        auto order = deal.order;
        std::sort(order.begin(), order.end());
        for (int32_t i = 0; i < kDoppelgangerMonsters; ++i) {
            EXPECT_EQ(order[static_cast<size_t>(i)], i);  // a shuffle of all ten
        }
        // Each sequence entry picks one of the first `choices` slots, so it must lie in
        // 0..choices-1.
        for (int32_t place = 0; place < deal.length; ++place) {
            EXPECT_GE(deal.sequence[static_cast<size_t>(place)], 0);
            EXPECT_LT(deal.sequence[static_cast<size_t>(place)], deal.choices);
        }
    }
    EXPECT_TRUE(sawSix);
    EXPECT_TRUE(sawThree);
}

namespace {

// Returns the first seed whose deal has the wanted length and choice count, so a case can replay
// that deal by setting the seed before DoppelgangerReset; 0 means none below 100000.
uint32_t SeedDealing(int32_t length, int32_t choices) {
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        CEng::SetRandomState(seed);
        const SDoppelgangerDeal deal = DealDoppelganger();
        if (deal.length == length && deal.choices == choices) {
            return seed;
        }
    }
    return 0;
}

class DoppelgangerGame : public minigame::MiniGameTest {};

}  // namespace

TEST_F(DoppelgangerGame, RepeatsTheSequenceAndHandsBackTheResult) {
    struct SCase {
        const char* what;
        int32_t length;
        int32_t choices;
        int32_t wrongAt;  // the place answered wrongly (-1: none; -2: no answers, time-out)
        bool clicks;
        float scale;
        bool won;
    };
    const SCase cases[] = {
        {"L 6 and K 3: discs at 0.79, the whole sequence wins", 6, 3, -1, true, 0.79f, true},
        {"L 3 and K 3: full size, answered by presses", 3, 3, -1, false, 1.0f, true},
        {"L 3 and K 5: the longer row of choices sets the scale", 3, 5, -1, false, 0.86f, true},
        {"a wrong first pick loses", 4, 4, 0, true, 0.93f, false},
        {"a wrong last pick loses", 5, 3, 4, false, 0.86f, false},
        {"time-out presses choices for the player", 6, 6, -2, false, 0.79f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seed = SeedDealing(c.length, c.choices);
        ASSERT_NE(seed, 0u);
        CEng::SetRandomState(seed);
        DoppelgangerReset();
        int32_t wait = 0;
        int32_t answered = -1;
        float scaleSeen = 0.0f;
        double answeringFrom = -1.0;
        const double seconds = Play(PlayState::Doppelganger, DoppelgangerStep, [&](double now) {
            const int32_t place = DoppelgangerNextPlace();
            if (place < 0) {
                return;
            }
            // The first frame with a place to answer marks when answering began; the disc size is
            // read then. Per the cases, a longer side of 3, 4, 5 or 6 gives 1.0, 0.93, 0.86 or
            // 0.79.
            if (answeringFrom < 0.0) {
                answeringFrom = now;
                scaleSeen = FindPiece(EBonusPieces::Discs, 0)->Scale()[0];
            }
            // The wait counter only advances on frames that could answer, so answers come at most
            // one every five frames, about 0.2 s apart, and each place is answered once.
            if (c.wrongAt == -2 || place == answered || ++wait % 5 != 0) {
                return;
            }
            answered = place;
            // At the wrong place, the first choice item is used unless it is the right one, in
            // which case the next item is used.
            int32_t item = DoppelgangerMatchingItem();
            if (place == c.wrongAt) {
                // Any other choice is a different monster.
                const int32_t first = kDoppelgangerFirstChoiceItem;
                item = item == first ? first + 1 : first;
            }
            // Clicks go through the pick ray at the disc's screen centre; presses reach the piece
            // directly.
            if (c.clicks) {
                ASSERT_TRUE(ClickPiece(EBonusPieces::Discs, item));
            } else {
                PressPieceForPlayer(EBonusPieces::Discs, item);
            }
        });
        ASSERT_GT(seconds, 0.0) << "the game never handed back";
        const SDoppelgangerDeal& deal = DoppelgangerDealShown();
        EXPECT_EQ(deal.length, c.length);
        EXPECT_NEAR(scaleSeen, c.scale, 1e-4f);
        // Two seconds before the first disc shows, one second for each, then answering; each
        // pause ends at the first frame after its time.
        EXPECT_GE(answeringFrom, 2.0 + c.length);
        EXPECT_LE(answeringFrom, 2.0 + c.length + (c.length + 2.0) / minigame::kFrameRate + 1e-6);
        // Handing back leaves the bonus frame's state with NumberStop next and no move.
        EXPECT_EQ(CurrentGame.State, PlayState::Bonus);
        EXPECT_EQ(CurrentGame.BonusNextState, StateNumber(PlayState::NumberStop));
        EXPECT_EQ(CurrentGame.BonusMove, 0);
        if (c.wrongAt == -2) {
            // Fifteen seconds of answering, then a random choice a frame until one is wrong
            // or the sequence is complete, and two seconds to show it.
            EXPECT_GE(seconds - answeringFrom, 17.0);
            // The random presses take one frame each, so this bound allows half a second per
            // place.
            EXPECT_LE(seconds - answeringFrom, 17.0 + 0.5 * c.length);
        } else {
            EXPECT_EQ(CurrentGame.BonusWon, c.won ? 1 : 0);
            EXPECT_LT(seconds - answeringFrom, 15.0);
        }
        if (CurrentGame.BonusWon != 0) {
            // A win pays 250 to 495 in steps of five.
            EXPECT_GE(CurrentGame.BonusPoints, 250);
            EXPECT_LE(CurrentGame.BonusPoints, 495);
            EXPECT_EQ(CurrentGame.BonusPoints % 5, 0);
        } else {
            EXPECT_EQ(CurrentGame.BonusPoints, 0);
        }
        if (c.wrongAt >= 0) {
            // The place answered wrongly shows its monster and blinks.
            const CNode3D* place = FindPiece(EBonusPieces::Discs, c.wrongAt);
            EXPECT_GT(place->blinkPeriod, 0.0f);
            EXPECT_TRUE(IsPieceFaceUp(EBonusPieces::Discs, c.wrongAt));
        }
    }
}

// Samples the face-up discs once a second while the sequence shows, and stops once answering
// begins.
TEST_F(DoppelgangerGame, ShowsTheSequenceOneDiscASecond) {
    const uint32_t seed = SeedDealing(5, 4);
    ASSERT_NE(seed, 0u);
    CEng::SetRandomState(seed);
    DoppelgangerReset();
    std::vector<int32_t> shown;  // the sequence disc face up at the middle of each second
    Play(
        PlayState::Doppelganger, DoppelgangerStep,
        [&](double now) {
            // The first disc shows from 2 s, so sampling at 2.5 s and each whole second after
            // lands mid-way through each disc's second.
            const double half = now - 2.5;
            // Only the first frame after each sample time passes the filter.
            if (half < 0.0 || half - static_cast<int32_t>(half) > 1.0 / minigame::kFrameRate) {
                return;
            }
            int32_t up = -1;
            int32_t count = 0;
            for (int32_t place = 0; place < 5; ++place) {
                if (IsPieceFaceUp(EBonusPieces::Discs, place)) {
                    up = place;
                    ++count;
                }
            }
            shown.push_back(count == 1 ? up : -count);
            if (shown.size() == 2) {
                Screenshot("doppelganger-showing");
            }
            // The game never hands back on its own here, so moving State off Doppelganger ends
            // Play's loop.
            if (DoppelgangerNextPlace() == 0) {
                Screenshot("doppelganger-answering");
                CEng::RequestQuit();
                CurrentGame.State = PlayState::Bonus;  // enough seen
            }
        },
        10.0);
    // Places 0 to 4 show in turn, one each second, before answering begins.
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));
}

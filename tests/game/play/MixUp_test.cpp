// WHAT A MIX UP! through the whole bonus: the player follows the card of the outcome wanted
// (its record names the outcome) or lets the time run out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BonusFixture.h"

using namespace bonustest;

namespace {

constexpr EBonusPieces kCards = EBonusPieces::Cards;
constexpr int32_t kMoveForward = 0;
constexpr int32_t kMoveBackward = 1;
constexpr int32_t kAddPoints = 2;
constexpr int32_t kLosePoints = 3;

int32_t CardOf(int32_t outcome) {
    for (int32_t i = 0; i < 4; ++i) {
        if (PieceRecord(kCards, i).kind == outcome) {
            return i;
        }
    }
    return -1;
}

bool Chosen(int32_t card) {
    const CNode3D* node = FindPiece(kCards, card);
    return node != nullptr && node->blinkPeriod != 0.0f;
}

// Makes the move's next draw give `steps`, and the question landing's own draws then accept
// the segment (segment 36 holds a question too, which refuses a question half the time).
void ForceMove(int32_t steps) {
    for (uint32_t state = 1;; ++state) {
        CEng::SetRandomState(state);
        const int32_t move = static_cast<int32_t>(CEng::Random(10)) + 1;
        const bool welcome = CEng::Random(100) >= 75 && CEng::Random(100) >= 50;
        if (move == steps && welcome) {
            CEng::SetRandomState(state);
            return;
        }
    }
}

// Which outcome the result shows: by the fields the outcome sets.
int32_t OutcomeOf(const SCurrentGame& game) {
    if (game.BonusMove > 0 && game.BonusWon != 0) {
        return kMoveForward;
    }
    if (game.BonusMove < 0 && game.BonusWon == 0) {
        return kMoveBackward;
    }
    if (game.BonusMove == 0 && game.BonusWon != 0 && game.BonusPoints > 0) {
        return kAddPoints;
    }
    if (game.BonusMove == 0 && game.BonusWon == 0) {
        return kLosePoints;
    }
    return -1;
}

// Presses the card of `outcome` (-1: none) once the set-up has drawn the outcomes; the press
// waits until the shuffle ends. With `forceMove`, the move's draw is made to give that many.
SBonusRun Play(int32_t outcome, int32_t score, int32_t position, int32_t forceMove = 0,
               int32_t framesAfter = 0) {
    int32_t frames = 0;
    int32_t card = -1;
    return RunBonus(
        PlayState::MixUp, Prepare(score, position),
        [&] {
            if (++frames == 2 && outcome >= 0) {
                card = CardOf(outcome);
                ASSERT_GE(card, 0);
                PressPieceForPlayer(kCards, card);
            }
            if (forceMove != 0 && card >= 0 && Chosen(card)) {
                ForceMove(std::abs(forceMove));
            }
        },
        framesAfter);
}

}  // namespace

TEST(MixUp, EachOutcomeAsPickedAndTheTimeOutStillGivesOne) {
    struct SCase {
        const char* name;
        int32_t outcome;  // the card picked, -1 for none
        int32_t score;
    };
    const SCase cases[] = {
        {"ADD POINTS", kAddPoints, 500},
        {"LOSE POINTS capped at a score of 100", kLosePoints, 100},
        {"MOVE BACKWARD", kMoveBackward, 500},
        {"MOVE FORWARD", kMoveForward, 500},
        {"no pick: the time-out picks a place", -1, 500},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BonusScene scene("mixup");
        const SBonusRun run = Play(c.outcome, c.score, 20);
        ASSERT_TRUE(run.entered);
        ASSERT_TRUE(run.finished);
        const SCurrentGame& g = run.after;
        const int32_t outcome = OutcomeOf(g);
        if (c.outcome >= 0) {
            EXPECT_EQ(outcome, c.outcome);
        } else {
            EXPECT_GE(outcome, 0) << "the time-out still ends in an outcome";
            // Six to nine swaps of at most half a second, then the 10 s of the choice.
            EXPECT_GE(run.gameSeconds, 2.0 + 10.0);
        }
        switch (outcome) {
            case kAddPoints:
                EXPECT_GE(g.BonusPoints, 250);
                EXPECT_LE(g.BonusPoints, 745);
                EXPECT_EQ(g.BonusPoints % 5, 0);
                EXPECT_EQ(g.Score, c.score + g.BonusPoints);
                EXPECT_EQ(run.panel, "Add " + std::to_string(g.BonusPoints) + " points!");
                EXPECT_EQ(g.State, PlayState::NumberStop);
                break;
            case kLosePoints:
                EXPECT_EQ(g.BonusPoints, std::min(c.score, g.BonusPoints));
                EXPECT_GE(g.BonusPoints, std::min(c.score, 250));
                EXPECT_EQ(g.Score, c.score - g.BonusPoints);
                EXPECT_EQ(run.panel, "Lose " + std::to_string(g.BonusPoints) + " points!");
                EXPECT_EQ(g.State, PlayState::NumberStop);
                if (c.score == 100) {
                    EXPECT_EQ(g.BonusPoints, 100);
                    EXPECT_EQ(g.Score, 0);
                }
                break;
            case kMoveForward:
            case kMoveBackward:
                EXPECT_GE(std::abs(g.BonusMove), 1);
                EXPECT_LE(std::abs(g.BonusMove), 10);
                EXPECT_EQ(g.Position, (20 + g.BonusMove + 40) % 40);
                EXPECT_EQ(g.MoveDirection, g.BonusMove < 0 ? -1 : 1);
                EXPECT_EQ(g.Score, c.score);
                EXPECT_EQ(run.panel, "") << "a move shows no panel";
                EXPECT_EQ(g.State, PlayState::Landing);
                break;
            default:
                ADD_FAILURE() << "no outcome";
        }
        EXPECT_EQ(OffersCounted("What a mix up"), 1);
        ExpectItemsBack(run);
    }
}

TEST(MixUp, AMoveOfSevenFromThirtySixLandsOnThreeAndTheLandingActs) {
    BonusScene scene("mixup-move");
    const SBonusRun run = Play(kMoveForward, 500, 36, 7, 240);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.after.BonusMove, 7);
    EXPECT_EQ(run.after.Position, 3);
    EXPECT_EQ(run.after.State, PlayState::Landing);
    EXPECT_EQ(run.after.BoardMoving, 1);
    // Segment 3 holds a question: the landing hands on to it.
    bool asked = false;
    for (PlayState state : run.statesAfter) {
        asked = asked || state == PlayState::Question;
    }
    EXPECT_TRUE(asked);
}

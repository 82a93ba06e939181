// PHANTOM'S PATH: the deal of the 6 x 5 table, what a pick does, and the game on the bonus
// table driven by clicks and presses, through to the result it hands back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>

#include "MiniGameFixture.h"
#include "engine/core/Eng.h"
#include "engine/video/Node3D.h"
#include "game/play/BonusDraws.h"
#include "game/play/BonusTable.h"
#include "game/play/PhantomsPath.h"

namespace {

// Finds a card by column and row through the flat index PathCardItem gives.
const SPathCard& Card(const PathTable& table, int32_t column, int32_t row) {
    return table[static_cast<size_t>(PathCardItem(column, row))];
}

}  // namespace

// Over 400 seeds, each column before the reward column has one arrow in a row unlike the previous
// column's, with losing cards in multiples of 100 elsewhere, and the reward column holds at least
// one ADD POINTS and at least one other card.
TEST(PhantomsPathDeal, EveryDealHasOneArrowPerColumnAndBothKindsOfReward) {
    std::set<int32_t> rewardValues;
    std::set<int32_t> loseValues;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        CEng::SetRandomState(seed);
        const PathTable table = DealPhantomsPath();
        int32_t previousRow = -1;
        for (int32_t column = 0; column < kPathRewardColumn; ++column) {
            const int32_t arrow = PathArrowRow(table, column);
            ASSERT_GE(arrow, 0);
            EXPECT_NE(arrow, previousRow);  // never straight across
            previousRow = arrow;
            for (int32_t row = 0; row < kPathRows; ++row) {
                const SPathCard& card = Card(table, column, row);
                if (row == arrow) {
                    EXPECT_STREQ(card.picture, kPathArrowPicture);
                    continue;
                }
                EXPECT_STREQ(card.picture, kPathLosePicture);
                EXPECT_EQ(card.kind, EPathKind::LosePoints);
                EXPECT_EQ(card.value % 100, 0);
                loseValues.insert(card.value);
            }
        }
        int32_t adds = 0;
        for (int32_t row = 0; row < kPathRows; ++row) {
            const SPathCard& card = Card(table, kPathRewardColumn, row);
            const bool add = card.kind == EPathKind::AddPoints;
            adds += add ? 1 : 0;
            EXPECT_STREQ(card.picture, add ? kPathAddPicture : kPathLosePicture);
            EXPECT_EQ(card.value % 100, 0);
            rewardValues.insert(card.value);
        }
        EXPECT_GE(adds, 1);
        EXPECT_LE(adds, kPathRows - 1);
    }
    // Across all seeds the losing values seen must be exactly 100..400 and the reward values
    // 200..700: a stray value or one never dealt fails.
    EXPECT_EQ(loseValues, (std::set<int32_t>{100, 200, 300, 400}));
    EXPECT_EQ(rewardValues, (std::set<int32_t>{200, 300, 400, 500, 600, 700}));
}

TEST(PhantomsPathDeal, TheLastRewardCardIsForcedOnlyWhenItsKindIsMissing) {
    // Seeds whose first four reward draws were all one kind must still show the other kind in
    // the last card; a seed with both kinds before it keeps its own draw.
    int32_t forcedAdd = 0;
    int32_t forcedLose = 0;
    // 3000 seeds are needed for both all-lose and all-add first draws to occur; the two counts
    // show each forced branch was reached.
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        CEng::SetRandomState(seed);
        const PathTable table = DealPhantomsPath();
        int32_t adds = 0;
        for (int32_t row = 0; row < kPathRows - 1; ++row) {
            adds += Card(table, kPathRewardColumn, row).kind == EPathKind::AddPoints ? 1 : 0;
        }
        const EPathKind last = Card(table, kPathRewardColumn, kPathRows - 1).kind;
        if (adds == 0) {
            EXPECT_EQ(last, EPathKind::AddPoints) << seed;
            ++forcedAdd;
        } else if (adds == kPathRows - 1) {
            EXPECT_EQ(last, EPathKind::LosePoints) << seed;
            ++forcedLose;
        }
    }
    EXPECT_GT(forcedAdd, 0);
    EXPECT_GT(forcedLose, 0);
}

// In every column the time-out row is in range, and before the reward column it is never the
// arrow, so a time-out there always loses.
TEST(PhantomsPathDeal, TheTimeOutPressesALosingCardBeforeTheRewardColumn) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        CEng::SetRandomState(seed);
        const PathTable table = DealPhantomsPath();
        for (int32_t column = 0; column < kPathColumns; ++column) {
            const int32_t row = DrawPathTimeoutRow(table, column);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, kPathRows);
            if (column < kPathRewardColumn) {
                EXPECT_NE(row, PathArrowRow(table, column)) << seed << " column " << column;
            }
        }
    }
}

// ClassifyPathPick names what a card is in its column, and PathResult turns it into won and points
// with losses capped at the score: 300 against a score of 120 loses 120, 500 against 250 loses
// 250.
TEST(PhantomsPathRules, PicksAndResults) {
    const SPathCard arrow{kPathArrowPicture, 0, EPathKind::LosePoints};
    const SPathCard loser300{kPathLosePicture, 300, EPathKind::LosePoints};
    const SPathCard add700{kPathAddPicture, 700, EPathKind::AddPoints};
    const SPathCard lose500{kPathLosePicture, 500, EPathKind::LosePoints};
    struct SCase {
        const char* what;
        SPathCard card;
        int32_t column;
        int32_t score;
        EPathPick pick;
        bool won;
        int32_t points;
    };
    const SCase cases[] = {
        {"arrow in column 0", arrow, 0, 1000, EPathPick::Arrow, false, 0},
        {"wrong card in column 0, score covers it", loser300, 0, 1000, EPathPick::LosingCard, false,
         300},
        {"wrong card in column 0, capped at the score", loser300, 0, 120, EPathPick::LosingCard,
         false, 120},
        {"wrong card with a score of 0", loser300, 3, 0, EPathPick::LosingCard, false, 0},
        {"ADD POINTS 700 in the reward column", add700, 5, 50, EPathPick::Reward, true, 700},
        {"LOSE POINTS 500 in the reward column", lose500, 5, 2000, EPathPick::Reward, false, 500},
        {"LOSE POINTS 500 capped", lose500, 5, 250, EPathPick::Reward, false, 250},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClassifyPathPick(c.card, c.column), c.pick);
        // An arrow only moves the walk on, so it has no result to check.
        if (c.pick == EPathPick::Arrow) {
            continue;
        }
        const SPathResult result = PathResult(c.card, c.score);
        EXPECT_EQ(result.won, c.won);
        EXPECT_EQ(result.points, c.points);
    }
}

namespace {

// The first seed from which the game deals a table with `wanted`.
uint32_t SeedDealing(const std::function<bool(const PathTable&)>& wanted) {
    // Returns 0 when no seed below 100000 deals the wanted table; each caller asserts against
    // that.
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        CEng::SetRandomState(seed);
        if (wanted(DealPhantomsPath())) {
            return seed;
        }
    }
    return 0;
}

// The row of the first card in `column` that satisfies `wanted`, or -1.
int32_t RowWhere(const PathTable& table, int32_t column,
                 const std::function<bool(const SPathCard&)>& wanted) {
    for (int32_t row = 0; row < kPathRows; ++row) {
        if (wanted(Card(table, column, row))) {
            return row;
        }
    }
    return -1;
}

bool IsAdd700(const SPathCard& card) {
    return card.kind == EPathKind::AddPoints && card.value == 700;
}

class PhantomsPathGame : public minigame::MiniGameTest {};

}  // namespace

// Each case finds a seed whose deal suits its last pick, then replays that seed so the game deals
// the same table, and drives the walk one card per column.
TEST_F(PhantomsPathGame, WalksTheTableAndHandsBackTheResult) {
    enum class ELast { WrongCard, Add700, LoseReward, TimeOut };
    struct SCase {
        const char* what;
        int32_t score;
        int32_t arrows;  // columns walked by their arrow before the last pick
        ELast last;
        int32_t wrongValue;  // ELast::WrongCard: the value of the card picked
        bool clicks;         // clicks through g_Input rather than simulated presses
        bool won;
        int32_t points;  // -1: the picked card's value (capped at the score when lost)
    };
    const SCase cases[] = {
        {"five arrows and ADD POINTS 700 win 700", 1000, 5, ELast::Add700, 0, true, true, 700},
        {"five arrows and ADD POINTS 700 by presses", 10, 5, ELast::Add700, 0, false, true, 700},
        {"wrong card in column 0 loses its value", 1000, 0, ELast::WrongCard, 300, true, false,
         300},
        {"wrong card in column 0 capped at the score", 250, 0, ELast::WrongCard, 400, false, false,
         250},
        {"wrong card in column 3", 1000, 3, ELast::WrongCard, 200, true, false, 200},
        {"LOSE POINTS in the reward column", 1000, 5, ELast::LoseReward, 0, false, false, -1},
        {"time-out in column 0 presses a losing card", 1000, 0, ELast::TimeOut, 0, false, false,
         -1},
        {"time-out in the reward column presses any card", 1000, 5, ELast::TimeOut, 0, true, false,
         -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seed = SeedDealing([&](const PathTable& table) {
            switch (c.last) {
                case ELast::Add700:
                    return RowWhere(table, kPathRewardColumn, IsAdd700) >= 0;
                case ELast::WrongCard:
                    return RowWhere(table, c.arrows, [&](const SPathCard& card) {
                               return card.value == c.wrongValue;
                           }) >= 0;
                default:
                    return true;
            }
        });
        ASSERT_NE(seed, 0u);
        CurrentGame.Score = c.score;
        // Setting the seed right before the reset makes the game's own deal the table SeedDealing
        // found.
        CEng::SetRandomState(seed);
        PhantomsPathReset();
        int32_t lastItem = -1;
        int32_t wait = 0;
        bool strayTried = false;
        int32_t columnAfterStray = -1;
        const double seconds = Play(PlayState::PhantomsPath, PhantomsPathStep, [&](double) {
            const int32_t column = PhantomsPathColumn();
            // Only every fourth frame acts, and only while a column is current.
            if (column < 0 || ++wait % 4 != 0) {
                return;  // memorising, ended, or between a player's picks
            }
            const PathTable& table = PhantomsPathTable();
            if (!strayTried) {
                // A card of the next column does not count while column 0 is current.
                strayTried = true;
                PressPieceForPlayer(EBonusPieces::Cards, PathCardItem(1, PathArrowRow(table, 1)));
                return;
            }
            // The first acting frame after the stray press records the column, which must still be
            // 0, and drops the simulated press so it cannot act again.
            if (columnAfterStray < 0) {
                columnAfterStray = column;
                ClearSimulatedPress();
            }
            int32_t row = -1;
            // Columns before c.arrows are walked by their arrow; the column after them takes the
            // case's last pick.
            if (column < c.arrows) {
                row = PathArrowRow(table, column);
            } else if (c.last == ELast::TimeOut) {
                return;
            } else if (c.last == ELast::Add700) {
                row = RowWhere(table, column, IsAdd700);
            } else if (c.last == ELast::LoseReward) {
                row = RowWhere(table, column, [](const SPathCard& card) {
                    return card.kind == EPathKind::LosePoints;
                });
            } else {
                row = RowWhere(table, column,
                               [&](const SPathCard& card) { return card.value == c.wrongValue; });
            }
            // A card is pressed once: it is skipped on later frames until the column changes.
            if (lastItem == PathCardItem(column, row)) {
                return;
            }
            lastItem = PathCardItem(column, row);
            if (c.clicks) {
                ASSERT_TRUE(ClickPiece(EBonusPieces::Cards, lastItem));
            } else {
                PressPieceForPlayer(EBonusPieces::Cards, lastItem);
            }
        });
        // A result of zero or less means the game never handed back.
        ASSERT_GT(seconds, 0.0) << "the game never handed back";
        EXPECT_EQ(columnAfterStray, 0);
        // Every case hands back to Bonus with NumberStop next, and with no move and no perfect
        // flag.
        EXPECT_EQ(CurrentGame.State, PlayState::Bonus);
        EXPECT_EQ(CurrentGame.BonusNextState, StateNumber(PlayState::NumberStop));
        EXPECT_EQ(CurrentGame.BonusMove, 0);
        EXPECT_EQ(CurrentGame.BonusPerfect, 0);
        // The card that decided the game is the one left blinking.
        int32_t decided = -1;
        for (int32_t item = 0; item < kPathCards; ++item) {
            if (FindPiece(EBonusPieces::Cards, item)->blinkPeriod > 0.0f) {
                decided = item;
            }
        }
        ASSERT_GE(decided, 0);
        const SPathCard& card = PhantomsPathTable()[static_cast<size_t>(decided)];
        // Cards are numbered column by column, so item / kPathRows is the column, 5 being the
        // reward column; only ADD POINTS there wins.
        const bool wonCard = card.kind == EPathKind::AddPoints && decided / kPathRows == 5;
        // Cases with points -1 take the decided card's value, whole on a win and else capped at
        // the score: a LOSE 500 against a score of 1000 loses 500.
        const int32_t expected =
            c.points >= 0 ? c.points : (wonCard ? card.value : std::min(card.value, c.score));
        EXPECT_EQ(decided / kPathRows, c.arrows) << "decided in the wrong column";
        if (c.last == ELast::TimeOut) {
            EXPECT_EQ(CurrentGame.BonusWon, wonCard ? 1 : 0);
            // Three seconds to memorise, fifteen to walk, two to show the end.
            EXPECT_GE(seconds, 20.0);
            EXPECT_LE(seconds, 20.5);
            // Before the reward column the time-out must have pressed a losing card, since an
            // arrow's value is 0.
            if (c.arrows < kPathRewardColumn) {
                EXPECT_GT(card.value, 0) << "the time-out pressed the arrow";
            }
        } else {
            EXPECT_EQ(CurrentGame.BonusWon, c.won ? 1 : 0);
            EXPECT_LT(seconds, 20.0);
        }
        EXPECT_EQ(CurrentGame.BonusPoints, expected);
    }
}

// Card 0 must be face up after one second of memorising, start turning no earlier than 3 s, and
// reach face down about kFlipSeconds later, within two frames; the timer bar must show at some
// point.
TEST_F(PhantomsPathGame, CardsShowThenTurnDownWithFlipsOfAQuarterSecond) {
    CEng::SetRandomState(7);
    PhantomsPathReset();
    std::vector<std::array<float, 3>> turns;  // card 0's rotation at a few moments
    const auto at = [&](double seconds) {
        const CNode3D::Vec3 r = FindPiece(EBonusPieces::Cards, 0)->GetRotation();
        (void)seconds;
        turns.push_back({r[0], r[1], r[2]});
    };
    double flipStarted = -1.0;
    double flipEnded = -1.0;
    bool barShown = false;
    Play(
        PlayState::PhantomsPath, PhantomsPathStep,
        [&](double seconds) {
            CNode2D* bar = FindNode2D("TimerBar2", 0);
            barShown = barShown || (bar != nullptr && bar->IsVisible());
            const float y = FindPiece(EBonusPieces::Cards, 0)->GetRotation()[1];
            // A turn past 1 degree marks the flip's start and 179.9 its end; each moment is kept
            // once.
            if (flipStarted < 0.0 && y > 1.0f) {
                flipStarted = seconds;
            }
            if (flipEnded < 0.0 && y >= 179.9f) {
                flipEnded = seconds;
                at(seconds);
            }
            if (seconds > 4.5 && seconds < 4.55) {
                Screenshot("phantoms-path-walking");
            }
            // The first frame past one second records the face-up rotation, so turns holds that
            // first and the rotation at the flip's end second.
            if (seconds > 1.0 && turns.empty()) {
                at(seconds);
                Screenshot("phantoms-path-memorising");
            }
            // Quitting after 6 s ends the run once the flip has been seen.
            if (seconds > 6.0) {
                CEng::RequestQuit();
            }
        },
        6.5);
    // Exactly two rotations: face up while memorising, then face down after the flip.
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0], kFaceUpRotation);
    EXPECT_NEAR(turns[1][1], kFaceDownRotation[1], 0.1f);
    EXPECT_GE(flipStarted, 3.0);
    EXPECT_NEAR(flipEnded - flipStarted, kFlipSeconds, 2.0 / minigame::kFrameRate);
    EXPECT_TRUE(barShown);
}

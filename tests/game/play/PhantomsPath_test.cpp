// PHANTOM'S PATH: the deal of the 6 x 5 table and what a pick does.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "engine/core/Eng.h"
#include "game/play/BonusDraws.h"

namespace {

const SPathCard& Card(const PathTable& table, int32_t column, int32_t row) {
    return table[static_cast<size_t>(PathCardItem(column, row))];
}

}  // namespace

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
    EXPECT_EQ(loseValues, (std::set<int32_t>{100, 200, 300, 400}));
    EXPECT_EQ(rewardValues, (std::set<int32_t>{200, 300, 400, 500, 600, 700}));
}

TEST(PhantomsPathDeal, TheLastRewardCardIsForcedOnlyWhenItsKindIsMissing) {
    // Seeds whose first four reward draws were all one kind must still show the other kind in
    // the last card; a seed with both kinds before it keeps its own draw.
    int32_t forcedAdd = 0;
    int32_t forcedLose = 0;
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
        if (c.pick == EPathPick::Arrow) {
            continue;
        }
        const SPathResult result = PathResult(c.card, c.score);
        EXPECT_EQ(result.won, c.won);
        EXPECT_EQ(result.points, c.points);
    }
}

// DOPPELGANGER: the set-up's draws and the discs' scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/core/Eng.h"
#include "game/play/BonusDraws.h"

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
        sawSix = sawSix || deal.length == 6;
        sawThree = sawThree || deal.length == 3;
        auto order = deal.order;
        std::sort(order.begin(), order.end());
        for (int32_t i = 0; i < kDoppelgangerMonsters; ++i) {
            EXPECT_EQ(order[static_cast<size_t>(i)], i);  // a shuffle of all ten
        }
        for (int32_t place = 0; place < deal.length; ++place) {
            EXPECT_GE(deal.sequence[static_cast<size_t>(place)], 0);
            EXPECT_LT(deal.sequence[static_cast<size_t>(place)], deal.choices);
        }
    }
    EXPECT_TRUE(sawSix);
    EXPECT_TRUE(sawThree);
}

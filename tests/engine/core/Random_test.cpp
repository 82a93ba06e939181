/*
 * Checks the engine's shared random generator: the exact sequence drawn from a known state, the
 * edge ranges 0 and 1, and the default step of RandomFloat. The fixture saves the global state
 * before each test and restores it afterwards, so seeding here does not shift the draws that other
 * tests see.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/Eng.h"

namespace {

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { saved = CEng::GetRandomState(); }
    void TearDown() override { CEng::SetRandomState(saved); }
    uint32_t saved = 0;
};

TEST_F(RandomTest, SequenceFromStateOneIsTheMinimalStandardSequence) {
    CEng::SetRandomState(1);
    // Every expected value is below 0x80000000, so this range lets each draw through unchanged.
    const uint32_t expected[] = {16807u,     282475249u, 1622650073u, 984943658u,  1144108930u,
                                 470211272u, 101027544u, 1457850878u, 1458777923u, 2007237709u};
    for (uint32_t value : expected) {
        EXPECT_EQ(CEng::Random(0x80000000u), value);
    }
    // The 10,000th value from state 1 is the published check value.
    CEng::SetRandomState(1);
    uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) {
        last = CEng::Random(0x80000000u);
    }
    EXPECT_EQ(last, 1043618065u);
}

TEST_F(RandomTest, ZeroAndOneRanges) {
    CEng::SetRandomState(12345);
    // Random(0) returns 0 without drawing. Random(1) also always gives 0 but still draws, which
    // the state check after the loop shows.
    EXPECT_EQ(CEng::Random(0), 0u);
    EXPECT_EQ(CEng::GetRandomState(), 12345u) << "n = 0 leaves the state alone";
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(CEng::Random(1), 0u);
    }
    EXPECT_NE(CEng::GetRandomState(), 12345u);
}

TEST_F(RandomTest, RandomFloatDefaultStepsGiveThousandths) {
    CEng::SetRandomState(42);
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        const float v = CEng::RandomFloat(4.0f, 0);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 4.0f);
        // Scaling by 1000 and comparing with the nearest integer checks that each value sits on a
        // 0.001 grid. A range of 4.0 has 4000 such steps, and more than 2000 distinct ones in 5000
        // draws shows the steps are fine rather than coarse.
        const double thousandths = static_cast<double>(v) * 1000.0;
        ASSERT_NEAR(thousandths, std::round(thousandths), 1e-3);
        seen.insert(static_cast<int>(std::lround(thousandths)));
    }
    EXPECT_GT(seen.size(), 2000u);
}

}  // namespace

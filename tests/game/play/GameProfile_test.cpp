/*
 * Checks DrawGameProfile against the engine's random stream: how many draws each level uses, how
 * the prize target comes from the first draw, the fixed values at level two, where the score
 * ceiling lies against the target, and that levels out of range play as level zero. Each check
 * sets a known random state before drawing, so two profiles drawn from one seed can be compared
 * value by value.
 */
#include "game/play/GameProfile.h"

#include <gtest/gtest.h>

#include "engine/core/Eng.h"

namespace {

// How many draws each level's profile makes: only the values that draw, once each.
struct DrawCount {
    int32_t level;
    int draws;
};

// Counts draws by replaying the seed one Random call at a time until the state matches the state
// after the profile, so each call counts as one draw whatever its range; -1 means 32 calls never
// matched.
int DrawsMade(uint32_t seed, int32_t level) {
    CEng::SetRandomState(seed);
    SCurrentGame game;
    DrawGameProfile(game, level);
    const uint32_t after = CEng::GetRandomState();
    CEng::SetRandomState(seed);
    for (int n = 1; n <= 32; ++n) {
        CEng::Random(1000);
        if (CEng::GetRandomState() == after) {
            return n;
        }
    }
    return -1;
}

TEST(GameProfile, DrawsOnlyTheValuesThatDraw) {
    // Level 7 is out of range and plays as level 0, so it draws the same four times.
    const DrawCount counts[] = {{0, 4}, {1, 6}, {2, 4}, {3, 7}, {4, 7}, {7, 4}};
    for (const DrawCount& c : counts) {
        EXPECT_EQ(DrawsMade(31337, c.level), c.draws) << "level " << c.level;
    }
}

TEST(GameProfile, TheTargetIsTheFirstDrawCutToTens) {
    const struct {
        int32_t level;
        int32_t base;
        uint32_t range;
    } cases[] = {{0, 4750, 751}, {1, 5450, 501}, {2, 3500, 1251}, {3, 3000, 1251}, {4, 3000, 751}};
    for (const auto& c : cases) {
        for (uint32_t seed : {1u, 2u, 1234567u}) {
            CEng::SetRandomState(seed);
            // The target is base + Random(range), floored to tens; e.g. base 4750 and a draw of
            // 437 give 5187, which is cut to 5180, so level 0 spans 4750 to 5500.
            const int32_t drawn = c.base + static_cast<int32_t>(CEng::Random(c.range));
            CEng::SetRandomState(seed);
            SCurrentGame game;
            DrawGameProfile(game, c.level);
            EXPECT_EQ(game.PrizeTarget, drawn - drawn % 10) << c.level;
        }
    }
}

TEST(GameProfile, LevelTwoAlwaysHasOnePassOneBonusGameAndACeiling500Below) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // Multiplying spreads the 300 seeds over the state space instead of using 1 to 300.
        CEng::SetRandomState(seed * 48271u);
        SCurrentGame game;
        DrawGameProfile(game, 2);
        EXPECT_EQ(game.Passes, 1);
        EXPECT_EQ(game.BonusGamesLeft, 1);
        EXPECT_EQ(game.ScoreCeiling, game.PrizeTarget - 500);
        EXPECT_GE(game.PrizeTarget, 3500);
        // 3500 plus at most 1250 from the draw, so the cut to tens never leaves this range.
        EXPECT_LE(game.PrizeTarget, 4750);
    }
}

TEST(GameProfile, CeilingsLieBelowTheTargetAtLevelsZeroToTwoAndAboveAtThreeAndFour) {
    for (int32_t level = 0; level <= 4; ++level) {
        for (uint32_t seed = 1; seed <= 100; ++seed) {
            CEng::SetRandomState(seed);
            SCurrentGame game;
            DrawGameProfile(game, level);
            // Negative when the ceiling lies below the target.
            const int32_t gap = game.ScoreCeiling - game.PrizeTarget;
            if (level >= 3) {
                // At levels 3 and 4 the ceiling lies 250 to 740 above the target, in whole tens.
                EXPECT_GE(gap, 250) << level;
                EXPECT_LE(gap, 740) << level;
                EXPECT_EQ(gap % 10, 0) << level;
            } else {
                EXPECT_LE(gap, -500) << level;
            }
            EXPECT_GE(game.TryAgains, 1);
            EXPECT_GE(game.SkillStopsLeft, 1);
        }
    }
}

TEST(GameProfile, LevelsOutsideOneToFourPlayAsLevelZero) {
    for (int32_t level : {-1, 5, 7, 10}) {
        // The same seed before both profiles, so any difference comes from the level alone.
        CEng::SetRandomState(99);
        SCurrentGame expected;
        DrawGameProfile(expected, 0);
        CEng::SetRandomState(99);
        SCurrentGame game;
        DrawGameProfile(game, level);
        EXPECT_EQ(game.PrizeTarget, expected.PrizeTarget) << level;
        EXPECT_EQ(game.ScoreCeiling, expected.ScoreCeiling) << level;
        EXPECT_EQ(game.Passes, expected.Passes) << level;
        EXPECT_EQ(game.BatBonusesLeft, expected.BatBonusesLeft) << level;
        EXPECT_EQ(game.GrimmLeft, 12) << level;
        EXPECT_EQ(game.TopMonsterGate, 225) << level;
    }
}

}  // namespace

/*
 * Holds the five level profiles and turns one of them into a game's figures. ProfileForLevel picks
 * the table row. DrawGameProfile then copies the fixed fields into the game record and passes each
 * drawing field through Take, which adds a random draw to its base and may cut the result to tens.
 */
#include "game/play/GameProfile.h"

#include "engine/core/Eng.h"

namespace {

// A fixed value has a zero draw, so Take never calls CEng::Random for it and it takes no place in
// a game's sequence of draws.
constexpr SProfileValue Fixed(int32_t value) {
    return {value, 0, false};
}
constexpr SProfileValue Drawn(int32_t base, uint32_t draw) {
    return {base, draw, false};
}
constexpr SProfileValue DrawnTens(int32_t base, uint32_t draw) {
    return {base, draw, true};
}

int32_t Take(const SProfileValue& value) {
    int32_t result = value.base;
    if (value.draw > 0) {
        result += static_cast<int32_t>(CEng::Random(value.draw));
    }
    // Subtracting the remainder cuts the value to a multiple of ten: a base of 4750 with a draw of
    // 123 gives 4873, which is cut to 4870.
    if (value.tens) {
        result -= result % 10;
    }
    return result;
}

}  // namespace

const std::array<SLevelProfile, 5> kLevelProfiles = {{
    // Level 0 (and every level outside 1..4): the strictest.
    {DrawnTens(4750, 751), Fixed(1), Drawn(0, 2), -1, Drawn(1000, 501), 0, 200, 0, 0, Fixed(0),
     Fixed(1), 12, Drawn(0, 4), 450, 225},
    // Level 1.
    {DrawnTens(5450, 501), Fixed(1), Drawn(0, 2), -1, Drawn(500, 751), 0, 250, 0, 0, Drawn(0, 2),
     Drawn(1, 2), 8, Drawn(0, 3), 300, 200},
    // Level 2.
    {DrawnTens(3500, 1251), Drawn(1, 2), Fixed(1), -1, Fixed(500), 0, 300, 1, 1, Fixed(1),
     Drawn(1, 2), 4, Drawn(0, 5), 250, 175},
    // Level 3.
    {DrawnTens(3000, 1251), Drawn(1, 2), Drawn(1, 2), +1, DrawnTens(250, 500), 100, 400, 1, 1,
     Drawn(1, 2), Drawn(1, 2), 2, Drawn(0, 6), 200, 100},
    // Level 4.
    {DrawnTens(3000, 751), Drawn(1, 2), Drawn(1, 2), +1, DrawnTens(250, 500), 200, 500, 1, 2,
     Drawn(1, 2), Drawn(1, 2), 1, Drawn(0, 6), 150, 75},
}};

const SLevelProfile& ProfileForLevel(int32_t level) {
    if (level < 1 || level > 4) {
        level = 0;
    }
    return kLevelProfiles[static_cast<size_t>(level)];
}

void DrawGameProfile(SCurrentGame& game, int32_t level) {
    const SLevelProfile& profile = ProfileForLevel(level);
    game.PrizeTarget = Take(profile.prizeTarget);
    game.TryAgains = Take(profile.tryAgains);
    game.Passes = Take(profile.passes);
    // A sign of -1 puts the ceiling below the target: a target of 5000 with an offset of 1200
    // gives a ceiling of 3800.
    game.ScoreCeiling = game.PrizeTarget + profile.ceilingSign * Take(profile.ceilingOffset);
    game.QuestionValueMin = profile.questionValueMin;
    game.QuestionValueMax = profile.questionValueMax;
    game.TryAgainStock = profile.tryAgainStock;
    game.RemoveAnswerStock = profile.removeAnswerStock;
    game.BonusGamesLeft = Take(profile.bonusGames);
    game.SkillStopsLeft = Take(profile.skillStops);
    game.GrimmLeft = profile.grimm;
    game.BatBonusesLeft = Take(profile.batBonuses);
    game.LastMonsterGate = profile.lastMonsterGate;
    game.TopMonsterGate = profile.topMonsterGate;
}

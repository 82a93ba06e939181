// Each game's profile of targets, limits and help stocks, drawn from the current game's level.
// The lower the payout handle "Main" stands, the higher the level and the more generous the game;
// level 0 is the strictest, and every level other than 1..4 plays as level 0.
#pragma once

#include <array>
#include <cstdint>

#include "game/play/CurrentGame.h"

// A value that may draw: base + Random(draw) when draw > 0, cut down to a multiple of ten when
// `tens` is set.
struct SProfileValue {
    int32_t base;
    uint32_t draw;
    bool tens;
};

struct SLevelProfile {
    SProfileValue prizeTarget;
    SProfileValue tryAgains;
    SProfileValue passes;
    int32_t ceilingSign;  // the ceiling is PrizeTarget + ceilingSign * ceilingOffset
    SProfileValue ceilingOffset;
    int32_t questionValueMin;
    int32_t questionValueMax;
    int32_t tryAgainStock;
    int32_t removeAnswerStock;
    SProfileValue bonusGames;
    SProfileValue skillStops;
    int32_t grimm;
    SProfileValue batBonuses;
    int32_t lastMonsterGate;
    int32_t topMonsterGate;
};

// Index 0 is level 0 (and every level outside 1..4), then levels 1 to 4.
extern const std::array<SLevelProfile, 5> kLevelProfiles;

const SLevelProfile& ProfileForLevel(int32_t level);

// Draws the profile into the game record. The draws are made in the order the fields are listed
// in SLevelProfile, and only for the values that draw, so a seeded game repeats exactly.
void DrawGameProfile(SCurrentGame& game, int32_t level);

// What the play states share with the game's frame loop, and each state's step.
//
// PlayGame runs one step of the current state per frame. Each state keeps its own step counter
// and timers in its own file; its Reset puts them back to the start of a game. The loop's own
// values (the step timer most states wait on, the number stop's stop time, the end flag) live
// in SPlayLoop, passed to every step.
#pragma once

#include "engine/services/Timer.h"
#include "game/play/MoveRules.h"

struct SPlayLoop {
    // States that want a pause before their next step restart it with the pause's length.
    CTimer stepTimer;
    // The next number stop's length; it shrinks during a game.
    float stopSeconds = kFirstStopSeconds;
    // Set by the states that end a game.
    bool ended = false;
};

using PlayStateStep = void (*)(SPlayLoop& loop);
using PlayStateReset = void (*)();

void SetupStep(SPlayLoop& loop);
void SetupReset();
void NumberStopStep(SPlayLoop& loop);
void NumberStopReset();
void QuestionStep(SPlayLoop& loop);
void QuestionReset();
void PrizeRoundStep(SPlayLoop& loop);
void PrizeRoundReset();
void LandingStep(SPlayLoop& loop);
void LandingReset();
void GameOverStep(SPlayLoop& loop);
void GameOverReset();
void CongratulationsStep(SPlayLoop& loop);
void CongratulationsReset();
void SkillStopStep(SPlayLoop& loop);
void SkillStopReset();
void HelpAwardStep(SPlayLoop& loop);
void HelpAwardReset();
void BonusStep(SPlayLoop& loop);
void BonusReset();
void SimpleSatanStep(SPlayLoop& loop);
void SimpleSatanReset();
void PairsStep(SPlayLoop& loop);
void PairsReset();
void MixUpStep(SPlayLoop& loop);
void MixUpReset();
void PhantomsPathStep(SPlayLoop& loop);
void PhantomsPathReset();
void DoppelgangerStep(SPlayLoop& loop);
void DoppelgangerReset();
void SplatABatStep(SPlayLoop& loop);
void SplatABatReset();

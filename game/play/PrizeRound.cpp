// Placeholder until the prize round is built: no prize is won.
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

void PrizeRoundReset() {}

void PrizeRoundStep(SPlayLoop& /*loop*/) {
    CurrentGame.Prize = 0;
    CurrentGame.State = PlayState::GameOver;
}

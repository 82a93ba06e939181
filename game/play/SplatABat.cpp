// Placeholder until this bonus game is built: it is over at once, won nothing.
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

void SplatABatReset() {}

void SplatABatStep(SPlayLoop& /*loop*/) {
    CurrentGame.BonusWon = 0;
    CurrentGame.BonusNextState = StateNumber(PlayState::NumberStop);
    CurrentGame.State = PlayState::Bonus;
}

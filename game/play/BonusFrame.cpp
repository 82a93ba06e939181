// Placeholder until the bonus games are built: the offer is skipped and play goes on.
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

void BonusReset() {}

void BonusStep(SPlayLoop& /*loop*/) {
    CurrentGame.State = PlayState::NumberStop;
}

// Placeholder until the game's end is built: the game ends at once, without its video.
#include "game/play/PlayStates.h"

void GameOverReset() {}

void GameOverStep(SPlayLoop& loop) {
    loop.ended = true;
}

// Placeholder until the game's end is built: the game ends at once, without its video.
#include "game/play/PlayStates.h"

void CongratulationsReset() {}

void CongratulationsStep(SPlayLoop& loop) {
    loop.ended = true;
}

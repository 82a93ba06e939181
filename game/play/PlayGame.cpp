// One game. Until play is built a bought game ends at once.
#include "game/play/PlayGame.h"

#include "engine/video/ScreenAnnounce.h"

void PlayGame() {
    AnnounceScreen("play");
}

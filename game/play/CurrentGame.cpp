#include "game/play/CurrentGame.h"

SCurrentGame CurrentGame;

void ResetCurrentGame(SCurrentGame& game) {
    game = SCurrentGame{};
}

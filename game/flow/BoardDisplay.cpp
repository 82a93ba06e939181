#include "game/flow/BoardDisplay.h"

// The board is built by its own screen code; until then the scene has no board.
void BuildBoard() {}

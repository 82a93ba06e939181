#include "game/flow/InGameDisplay.h"

// Filled in with the in-game display.
void BuildInGameDisplay() {}

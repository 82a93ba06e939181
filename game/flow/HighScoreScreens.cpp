#include "game/flow/HighScoreScreens.h"

// Filled in with the high-score screens.
void BuildHighScoreItems() {}

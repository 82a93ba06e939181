// The high-score screens. Until they are built no score enters the table and nothing is shown.
#include "game/flow/HighScoreScreens.h"

int EnterHighScore(int /*score*/) {
    return -1;
}

void ShowHighScores(int /*position*/) {}

// Filled in with the high-score screens.
void BuildHighScoreItems() {}

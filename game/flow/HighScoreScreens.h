// The high-score screens: name entry after a game and the table.
#pragma once

// Runs the name entry when `score` makes the table; the new entry's table position (0-9), or -1
// when the score does not make the table.
int EnterHighScore(int score);

// Shows the table, the row at `position` blinking (-1: none), until the player leaves it or the
// screen times out.
void ShowHighScores(int position);

// Builds the name-entry and table items with the groups "EnterHighScoreDesc" and
// "ShowHighScoreDesc" during the scene set-up.
void BuildHighScoreItems();

// The high-score screens: name entry and the table.
#pragma once

// Builds the name-entry and table items with the groups "EnterHighScoreDesc" and
// "ShowHighScoreDesc" during the scene set-up.
void BuildHighScoreItems();

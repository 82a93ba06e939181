// One bought game, from its first number stop to its high-score entry.
#pragma once

// Runs one complete game in its own frame loop; returns when it has ended (or at the first
// frame after the engine's quit request).
void PlayGame();

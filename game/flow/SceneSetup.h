// Building the game scene once, after the engine has started: every item the game uses, from
// the shipped archives, ready and hidden.
#pragma once

// Loads the game's assets, builds every group, light and screen item, and reads the question
// database. Returns false only when the game cannot run (no question database); a second call
// creates nothing new and returns true.
bool InitialiseGameScene();

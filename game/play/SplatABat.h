// SPLAT-A-BAT (play state 15): sixteen face-down discs in a 4 x 4 grid; bats pop up on them at
// random, at most three at a time, each for half a second to a second and a half. A pick of a
// bat that is up splats it for one hit; a pick of a disc that is down takes a hit away, never
// below none. After 15 seconds each net hit is worth 10 points.
//
// What a player (or the automatic player) needs to click: the discs are "Bonus#Discs" items
// 0..15, found on screen through PieceScreenCentre (BonusTable.h); which are up, and the count
// so far, are below.
#pragma once

#include <cstdint>

// True while the game's timed phase runs.
bool SplatABatPlaying();
// True when a bat is up on disc `item` (0..15).
bool SplatABatIsUp(int32_t item);
// The net hits so far.
int32_t SplatABatHits();

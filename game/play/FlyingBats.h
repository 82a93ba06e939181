// The bats the board display flies over the scene can be splatted during a number stop.
#pragma once

#include <cstdint>

// A click at (x, y) in design coordinates: each flying bat it hits is splatted (a splat sprite
// that slides down and fades, the bat gone) and, while the game has bat bonuses left, adds 5
// points. Returns how many bats were hit.
int32_t SplatFlyingBats(int32_t x, int32_t y);

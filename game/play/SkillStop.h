// The torchlight skill stop's view for the board display and tests.
#pragma once

#include <cstdint>

#include "engine/core/Eng.h"

// The lever's button area on screen, for a press that misses the lever itself.
inline constexpr SRect kLeverArea = {646, 491, 797, 598};

// The segment under the torchlight while a skill stop sweeps (the torchlight segment itself
// before the first tick).
int32_t TorchlightSegment();

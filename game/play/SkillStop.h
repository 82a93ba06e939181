// The torchlight skill stop's view for the board display and tests.
#pragma once

#include <cstdint>

// The segment under the torchlight while a skill stop sweeps (the torchlight segment itself
// before the first tick).
int32_t TorchlightSegment();

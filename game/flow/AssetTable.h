// The game's asset table: every item the screens and play use, as rows for the media library.
//
// Several rows may share a name; their items are then numbered 0, 1, ... in row order. A row
// without a source makes an empty item that the scene set-up fills with an object made in code
// (fonts, texts, spare nodes, videos). Pictures come from the texture pack, sounds from
// "data3.dpk", models (bare names) from the default archive "data2.dpk". No row adds its items to
// a group: the set-up builds the groups itself.
#pragma once

#include <cstdint>

#include "engine/assets/MediaLibrary.h"

inline constexpr int32_t kGameAssetRowCount = 178;

// kGameAssetRowCount rows, then the row with a null name that ends the table.
extern const SMediaRow GameAssetTable[kGameAssetRowCount + 1];

// A bonus piece's face picture on its face alone. The piece models carry two materials, the
// face (0) and the back (1); a node's plain texture change puts the picture on every material,
// and a piece turned face down would still show its face. The games of this file's users set
// their pieces' faces through here.
#pragma once

#include <cstdint>

#include "game/play/BonusTable.h"

inline constexpr int32_t kPieceFaceMaterial = 0;

// Sets the face picture (material 0) and the piece record's picture; the back stays as the
// model has it. A missing piece keeps only the record.
void SetPieceFace(EBonusPieces pieces, int32_t index, const char* picture);

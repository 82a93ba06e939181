// PHANTOM'S PATH (play state 13): thirty cards in six columns of five, shown face up for three
// seconds and then turned down. The player walks from left to right picking the arrow of each
// of the columns 0..4 and then one card of the reward column; a losing card on the way ends the
// game with its value lost (never more than the score).
//
// What a player (or the automatic player) needs to click: the cards are "Bonus#Cards" items
// PathCardItem(column, row), found on screen through PieceScreenCentre (BonusTable.h); the
// column a pick counts in, and the table the player was shown, are below.
#pragma once

#include <cstdint>

#include "game/play/BonusDraws.h"

// The column picks count in while the player walks (0..5), or -1 in any other phase.
int32_t PhantomsPathColumn();
// The cards as dealt for the current game (what the player saw face up).
const PathTable& PhantomsPathTable();

// DOPPELGANGER (play state 14): a row of three to six face-down discs shows a sequence of
// monsters one disc a second; the player repeats it by picking, in order, the matching discs of
// a row of three to six face-up choices. One wrong pick ends the game.
//
// What a player (or the automatic player) needs to click: the choice discs are "Bonus#Discs"
// items kDoppelgangerFirstChoiceItem + j, found on screen through PieceScreenCentre
// (BonusTable.h); the deal shown and the next place to answer are below.
#pragma once

#include <cstdint>

#include "game/play/BonusDraws.h"

// The set-up of the current game (what the player was shown).
const SDoppelgangerDeal& DoppelgangerDealShown();
// The sequence place the next pick is compared with while the player answers (0..L-1), or -1
// in any other phase.
int32_t DoppelgangerNextPlace();
// The choice disc (its item) that matches the next place, or -1 when not answering.
int32_t DoppelgangerMatchingItem();

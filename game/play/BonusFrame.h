// The bonus game frame (play state `Bonus`): the offer of one of six mini-games drawn at random,
// its instructions while the camera rises from the board to the bonus table, the hand-over to
// the game, and, when the game hands back, the result panel, the way back to the board and the
// result applied to the score or the position.
//
// The state's own steps:
//   0  draw the game, journal the offer, instructions, camera up, display items tossed away
//   1  wait for the camera; then the game's state runs until it sets State back to Bonus
//   2  result panel and music
//   3  camera and display items back
//   4  wait for the camera; apply the result; State := BonusNextState
// The step functions are in PlayStates.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/play/CurrentGame.h"

struct SBonusGameRow {
    PlayState state;
    const char* journalName;  // counted under "BonusOffered"
    const char* instructions;
};

// The six games in the order of the draw.
inline constexpr std::array<SBonusGameRow, kBonusGameCount> kBonusGames = {{
    {PlayState::SimpleSatan, "Simple Satan",
     "SIMPLE SATAN\nFollow the sequence, then repeat.\nGET READY!"},
    {PlayState::Pairs, "Pairs",
     "PAIRS\nMatch up the pairs by turning over two matching monsters.\nGET READY!"},
    {PlayState::MixUp, "What a mix up",
     "WHAT A MIX UP!\nPick a bonus and follow it.\nGET READY!\n"},
    {PlayState::PhantomsPath, "Phantom's Path",
     "PHANTOM'S PATH\nFollow an arrow path from left to right for your chosen "
     "reward.\nGET READY!\n"},
    {PlayState::Doppelganger, "DOPPELGANGER",
     "DOPPELGANGER\nRemember the displayed sequence of monsters, then repeat.\nGET READY!\n"},
    {PlayState::SplatABat, "Splat-a-bat",
     "SPLAT-A-BAT\nHit as many bats you can in the alotted time.\nGET READY!\n"},
}};

// The in-game display items that leave the screen during a bonus game and come back to exactly
// where they stood.
struct SDisplayItemRef {
    const char* name;
    int32_t index;
};
inline constexpr int32_t kTossedItemCount = 17;
inline constexpr std::array<SDisplayItemRef, kTossedItemCount> kTossedItems = {{
    {"Cash Title", 0},
    {"Cash Cards", 0},
    {"Cash Cards", 1},
    {"Cash Cards", 2},
    {"Cash Cards", 3},
    {"Cash Cards", 4},
    {"Cash Cards", 5},
    {"Cash Cards", 6},
    {"Cash Cards", 7},
    {"Cash Cards", 8},
    {"Cash Cards", 9},
    {"PassIcon", 0},
    {"PassText", 0},
    {"RemoveAnswerIcon", 0},
    {"RemoveAnswerText", 0},
    {"TryAgainIcon", 0},
    {"TryAgainText", 0},
}};

inline constexpr float kBonusCameraSeconds = 2.0f;

// The text of the last result panel shown ("" when the last result showed none), for tests
// and the automatic player.
std::string& LastResultText();

// The frame's step counter (0..4), for tests and the automatic player.
int32_t BonusFrameStep();

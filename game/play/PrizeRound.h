// State PrizeRound: the board closes, the ten cash cards are laid out, memorised, turned and
// shuffled, and an offer is made: "take" ends the game with the offer, "leave" lets the player
// pick two cards whose values added together are the prize.
//
// The ten cards are the items 0..9 of "Dynamic2D"; items 10, 11 and 12 are the offer panel and
// its take and leave buttons. Everything that presses them as a player would (tests, the
// automatic player) clicks at the positions below, in the 800 x 600 design space; every item is
// centred on its position.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Eng.h"
#include "game/play/PrizeRules.h"

struct SPrizePoint {
    int32_t x;
    int32_t y;
};

// The name of the items the round shows, and the item numbers of its panel.
inline constexpr const char* kPrizeRoundItems = "Dynamic2D";
inline constexpr int32_t kOfferPanelItem = 10;
inline constexpr int32_t kTakeButtonItem = 11;
inline constexpr int32_t kLeaveButtonItem = 12;
inline constexpr int32_t kPanelSpareItem = 13;
inline constexpr int32_t kPrizeRoundItemCount = 14;

// The ten card slots: five columns of 117 and two rows of 156 about the screen's centre. Slot s
// lies at column s mod 5, row s div 5.
inline constexpr int32_t kCardColumnStep = 117;
inline constexpr int32_t kCardRowStep = 156;
inline constexpr std::array<SPrizePoint, kPrizeCards> kPrizeCardSlots = {{
    {166, 147},
    {283, 147},
    {400, 147},
    {517, 147},
    {634, 147},
    {166, 303},
    {283, 303},
    {400, 303},
    {517, 303},
    {634, 303},
}};
// A card's size on screen: a click within this box about a slot's position hits its card.
inline constexpr int32_t kPrizeCardWidth = 76;
inline constexpr int32_t kPrizeCardHeight = 112;

// The offer panel and its buttons where they come to rest, and where they slide in from.
inline constexpr SPrizePoint kOfferPanelAt = {399, 273};
inline constexpr SPrizePoint kOfferPanelFrom = {399, 546};
inline constexpr SPrizePoint kTakeButtonAt = {276, 390};
inline constexpr SPrizePoint kTakeButtonFrom = {276, 596};
inline constexpr SPrizePoint kLeaveButtonAt = {526, 390};
inline constexpr SPrizePoint kLeaveButtonFrom = {526, 596};
// The instruction panel, and the box of its text inside the panel's picture.
inline constexpr SPrizePoint kInstructionPanelAt = {399, 470};
inline constexpr SRect kInstructionTextBox = {30, 86, 286, 166};
// The offer's text box inside the offer panel's picture.
inline constexpr SRect kOfferTextBox = {36, 85, 232, 162};

// The round's phases as its step counter numbers them.
enum class EPrizeStep : int32_t {
    EndOfBoard = 0,
    Camera = 1,
    LayOut = 2,
    Memorise = 3,
    Shuffle = 4,
    TakeOrLeave = 5,
    ChoosePrompt = 6,
    Pick = 7,
    Finish = 8,
};

// Where the round is, and the cards as they lie now (item order), for tests and the automatic
// player.
EPrizeStep PrizeRoundPhase();
const PrizeCards& PrizeRoundCards();
// Whether the prize of this game has been decided (an offer taken, or the second card picked)
// and not yet handed to the cash out.
bool PrizeDecided();
// The cash out has taken the decided prize.
void ClearPrizeDecided();

// The arithmetic of the prize round and the cash out: what the two best cards are worth, where the
// ten cards lie, the offer by level, the shuffle's speed, the card a time-out picks, the offer's
// text, and how a prize is shared between the payout handles. Sounds, pictures and the platform
// are the play states' business; every draw comes from CEng::Random in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/play/CurrentGame.h"

constexpr int32_t kPrizeCards = kMonsterCount;
constexpr int32_t kOfferStep = 50;  // offers are whole multiples of 50p
// "Slush" standing at or below minus the top card's cash takes that cash out of a prize of at
// least twice it, so the top prizes do not all weigh on "Main".
constexpr int32_t kSlushShare = kTopMonsterCash;
constexpr int32_t kSlushThreshold = -kTopMonsterCash;

// One prize picture per 50p from 50p to £10.
constexpr int32_t kPrizePictureStep = 50;
constexpr std::array<const char*, 20> kPrizePictures = {
    "TexPack.tid>>50p.tga",  "TexPack.tid>>1.tga", "TexPack.tid>>1-50.tga", "TexPack.tid>>2.tga",
    "TexPack.tid>>2-50.tga", "TexPack.tid>>3.tga", "TexPack.tid>>3-50.tga", "TexPack.tid>>4.tga",
    "TexPack.tid>>4-50.tga", "TexPack.tid>>5.tga", "TexPack.tid>>5-50.tga", "TexPack.tid>>6.tga",
    "TexPack.tid>>6-50.tga", "TexPack.tid>>7.tga", "TexPack.tid>>7-50.tga", "TexPack.tid>>8.tga",
    "TexPack.tid>>8-50.tga", "TexPack.tid>>9.tga", "TexPack.tid>>9-50.tga", "TexPack.tid>>10.tga",
};

// One card of the prize round: its cash (0 for a zero card) and its monster.
struct SPrizeCard {
    int32_t value = 0;
    int32_t monster = 0;
    bool picked = false;
};
using PrizeCards = std::array<SPrizeCard, kPrizeCards>;

// The cash of up to two collected monsters, counting down from monster 9.
int32_t BestTwo(const SCurrentGame& game);

// Deals the ten cards into random free slots, monster 0 first.
PrizeCards DealPrizeCards(const SCurrentGame& game);

// The offer for the level, rounded down to a multiple of 50 and never 0. `mainHandle` is the value
// of the payout handle "Main", which decides the rare whole-cash offers of levels 3 and 4.
int32_t PrizeOffer(int32_t level, int32_t bestTwo, int32_t cashWon, int32_t mainHandle);

// Seconds one swap of the shuffle takes at the level.
float SwapSecondsForLevel(int32_t level);

// The card a time-out picks for the player: the first unpicked zero card, else the first unpicked
// card worth monster 0's cash, then monster 1's, ... ; -1 when every card is picked.
int32_t AutomaticPick(const PrizeCards& cards);

// "£%d.%02d" (the pound sign as the Latin-1 byte 0xA3) from £1 up, "%dp" below.
std::string MoneyText(int32_t pence);

// How a prize is paid: the whole prize goes to the player's bank and the journal; the payout
// handles share it, "Slush" taking its share of a top prize when it stands low enough.
struct SCashOutShares {
    int32_t paid = 0;     // to the bank and the journal's "CashOut"
    int32_t toMain = 0;   // added to "Main"
    int32_t toSlush = 0;  // added to "Slush"
};
SCashOutShares ShareCashOut(int32_t prize, int32_t slushHandle);

// The picture of a prize (50p .. £10 in steps of 50p), or null when it has none.
const char* PrizePicture(int32_t prize);

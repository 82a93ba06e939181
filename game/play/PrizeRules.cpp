/*
 * Works out the prize round's numbers from the current game's collected monsters. BestTwo feeds
 * PrizeOffer, which scales it by a per-level random percentage and rounds it to 50p steps.
 * DealPrizeCards scatters one card per monster over the slots, and AutomaticPick later chooses
 * among those cards. MoneyText, PrizePicture and ShareCashOut turn an amount into text, a picture
 * path and the payout handles' shares. Every draw goes through CEng::Random, so the order of these
 * calls fixes the random sequence.
 */
#include "game/play/PrizeRules.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/Eng.h"

namespace {

// The share of BestTwo offered at each level: base + Random(draw) percent. Index 0 is level 0 and
// every level outside 1..4. Levels 3 and 4 first give the whole cash won once in `wholeChance`
// hundred when "Main" stands below it.
struct SOfferShare {
    int32_t base;
    uint32_t draw;
    uint32_t wholeChance;
};
// Row 4, for example, offers 40 plus Random(36) percent, after first trying the whole-cash offer
// when Random(100) falls below 5.
constexpr std::array<SOfferShare, 5> kOfferShares = {{
    {5, 11, 0},
    {20, 41, 0},
    {30, 31, 0},
    {35, 31, 1},
    {40, 36, 5},
}};

constexpr std::array<float, 5> kSwapSeconds = {0.1f, 0.2f, 0.3f, 0.5f, 0.7f};

size_t LevelIndex(int32_t level) {
    return (level >= 1 && level <= 4) ? static_cast<size_t>(level) : 0;
}

}  // namespace

int32_t BestTwo(const SCurrentGame& game) {
    int32_t sum = 0;
    int found = 0;
    // Counting down takes the highest-numbered collected monsters first; with none collected the
    // sum stays 0.
    for (int32_t monster = kMonsterCount - 1; monster >= 0 && found < 2; --monster) {
        if (game.MonsterCollected[static_cast<size_t>(monster)]) {
            sum += MonsterCards[static_cast<size_t>(monster)].cash;
            ++found;
        }
    }
    return sum;
}

PrizeCards DealPrizeCards(const SCurrentGame& game) {
    PrizeCards cards;
    std::array<bool, kPrizeCards> taken{};
    for (int32_t monster = 0; monster < kMonsterCount; ++monster) {
        const size_t m = static_cast<size_t>(monster);
        size_t slot;
        // Draws again until a free slot comes up. There are exactly as many slots as monsters, so
        // every slot is filled once, but the number of draws used varies from deal to deal.
        do {
            slot = CEng::Random(kPrizeCards);
        } while (taken[slot]);
        taken[slot] = true;
        cards[slot].value = game.MonsterCollected[m] ? MonsterCards[m].cash : 0;
        cards[slot].monster = monster;
        cards[slot].picked = false;
    }
    return cards;
}

int32_t PrizeOffer(int32_t level, int32_t bestTwo, int32_t cashWon, int32_t mainHandle) {
    const SOfferShare& share = kOfferShares[LevelIndex(level)];
    int32_t offer;
    // The whole cash won is offered only when Main stands below minus its size: with 300 won, Main
    // must be under -300.
    if (share.wholeChance > 0 && CEng::Random(100) < share.wholeChance &&
        -std::abs(cashWon) > mainHandle) {
        offer = cashWon;
    } else {
        const int32_t percent = share.base + static_cast<int32_t>(CEng::Random(share.draw));
        offer = static_cast<int32_t>(static_cast<double>(bestTwo) / 100.0 * percent);
    }
    // Rounds to a 50p step: with bestTwo 1000 and a 37 percent share the offer is 370, cut to 350.
    // An offer under 50 becomes 0 and is then raised to 50.
    offer -= offer % kOfferStep;
    return offer == 0 ? kOfferStep : offer;
}

float SwapSecondsForLevel(int32_t level) {
    return kSwapSeconds[LevelIndex(level)];
}

int32_t AutomaticPick(const PrizeCards& cards) {
    auto firstWorth = [&](int32_t value) {
        for (size_t i = 0; i < cards.size(); ++i) {
            if (!cards[i].picked && cards[i].value == value) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    };
    int32_t card = firstWorth(0);
    for (size_t monster = 0; card < 0 && monster < MonsterCards.size(); ++monster) {
        card = firstWorth(MonsterCards[monster].cash);
    }
    return card;
}

std::string MoneyText(int32_t pence) {
    char text[32];
    if (pence >= 100) {
        std::snprintf(text, sizeof text, "\xA3%d.%02d", pence / 100, pence % 100);
    } else {
        std::snprintf(text, sizeof text, "%dp", pence);
    }
    return text;
}

SCashOutShares ShareCashOut(int32_t prize, int32_t slushHandle) {
    SCashOutShares shares;
    shares.paid = prize;
    int32_t toMain = prize;
    // With T as the top card's cash, a prize of 2T while Slush stands at -T sends T to Main and T
    // to Slush. A prize of 2T-1 has a half under T, so all of it goes to Main.
    if (slushHandle <= kSlushThreshold && prize / 2 >= kSlushShare) {
        toMain -= kSlushShare;
        shares.toSlush = kSlushShare;
    }
    shares.toMain = toMain;
    return shares;
}

const char* PrizePicture(int32_t prize) {
    if (prize < kPrizePictureStep || prize % kPrizePictureStep != 0) {
        return nullptr;
    }
    // A prize of 150 gives index 2, the third picture. A prize of 1050 passes the checks, but its
    // index 20 is past the table, so it gets null.
    const size_t index = static_cast<size_t>(prize / kPrizePictureStep - 1);
    return index < kPrizePictures.size() ? kPrizePictures[index] : nullptr;
}

/*
 * Checks the prize rules: the best-two total of collected monsters, level-dependent prize offers
 * drawn from the engine's seeded random state, money and picture texts, dealing and automatic
 * picking of prize cards, the cash-out split and swap speeds. Random tests reseed CEng before each
 * draw and assert ranges and frequencies over many seeds rather than single values. Game states
 * come from WithMonsters, which keeps CashWon consistent with the collected flags.
 */
#include "game/play/PrizeRules.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/Eng.h"

namespace {

// Builds a game state with each listed monster marked collected and its card cash added to
// CashWon, so CashWon matches what the dealt cards should add up to; a repeated monster would add
// its cash twice but set its flag once.
SCurrentGame WithMonsters(std::initializer_list<int> monsters) {
    SCurrentGame game;
    for (int m : monsters) {
        game.MonsterCollected[static_cast<size_t>(m)] = 1;
        game.CashWon += MonsterCards[static_cast<size_t>(m)].cash;
    }
    return game;
}

// Expected totals are sums of MonsterCards cash values, so they follow that table; an empty
// collection gives 0.
TEST(PrizeRules, BestTwoCountsDownFromMonsterNine) {
    EXPECT_EQ(BestTwo(WithMonsters({})), 0);
    EXPECT_EQ(BestTwo(WithMonsters({9})), 500);
    EXPECT_EQ(BestTwo(WithMonsters({2, 5, 8})), 500 + 100);
    EXPECT_EQ(BestTwo(WithMonsters({0, 1})), 100);
}

// Each case passes bestTwo as both the best-two value and the cash won, with main at 0, and checks
// 400 seeded draws against the range. Ranges scale with bestTwo: level 0 with 1000 gives 50..150,
// while 500 would give 25..75, and the offer never drops below 50 even with nothing collected.
TEST(PrizeRules, OffersByLevel) {
    struct Case {
        const char* what;
        int32_t level;
        int32_t bestTwo;
        int32_t low;
        int32_t high;
    } const cases[] = {
        {"only monster 9 at level 0: 25..75 before rounding", 0, 500, 50, 50},
        {"nothing collected", 0, 0, 50, 50},
        {"nothing collected at level 3", 3, 0, 50, 50},
        {"level 1", 1, 1000, 200, 600},
        {"level 2", 2, 1000, 300, 600},
        {"level 7 plays as level 0", 7, 1000, 50, 150},
    };
    for (const Case& c : cases) {
        std::set<int32_t> seen;
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            // Multiplying the seed spreads the 400 starting states apart instead of using
            // neighbouring values.
            CEng::SetRandomState(seed * 16807u);
            const int32_t offer = PrizeOffer(c.level, c.bestTwo, c.bestTwo, 0);
            EXPECT_GE(offer, c.low) << c.what;
            EXPECT_LE(offer, c.high) << c.what;
            EXPECT_EQ(offer % kOfferStep, 0) << c.what;
            seen.insert(offer);
        }
        // Only level 2 is checked for coverage: every step from 300 to 600 must appear in 400
        // draws, which also requires kOfferStep to divide 50.
        if (c.level == 2) {
            EXPECT_EQ(seen, (std::set<int32_t>{300, 350, 400, 450, 500, 550, 600}));
        }
    }
}

// With main at -3000, below minus the cash of 1300, about one draw in twenty should offer the
// whole cash; the bounds accept 100 to 400 hits out of 4000 around the expected 200.
TEST(PrizeRules, LevelFourOffersTheWholeCashOnceInTwentyWhenMainIsLow) {
    int whole = 0;
    const int games = 4000;
    for (int seed = 1; seed <= games; ++seed) {
        CEng::SetRandomState(static_cast<uint32_t>(seed) * 69621u);
        whole += PrizeOffer(4, 1000, 1300, -3000) == 1300 ? 1 : 0;
    }
    EXPECT_GT(whole, games / 20 / 2);
    EXPECT_LT(whole, games / 20 * 2);
    // "Main" not below minus the cash won: never the whole cash.
    for (int seed = 1; seed <= 400; ++seed) {
        CEng::SetRandomState(static_cast<uint32_t>(seed));
        EXPECT_NE(PrizeOffer(4, 1000, 1300, -1300), 1300);
    }
}

// Amounts under 100 are written as pence with a p suffix; from 100 up they get a one-byte prefix
// and are written as whole units with two decimals, so 1350 becomes 13.50.
TEST(PrizeRules, OfferTexts) {
    EXPECT_EQ(MoneyText(50), "50p");
    EXPECT_EQ(MoneyText(99), "99p");
    EXPECT_EQ(MoneyText(300),
              "\xA3"
              "3.00");
    EXPECT_EQ(MoneyText(1350),
              "\xA3"
              "13.50");
}

// For each seed the deal must hold ten distinct monsters, each showing its own cash if collected
// and 0 otherwise, so the card values add up to CashWon, here the cash of monsters 1, 6 and 9.
TEST(PrizeRules, DealsEveryMonsterOnceWithItsCashOrZero) {
    const SCurrentGame game = WithMonsters({1, 6, 9});
    for (uint32_t seed : {1u, 2u, 3u, 500u}) {
        CEng::SetRandomState(seed);
        const PrizeCards cards = DealPrizeCards(game);
        std::set<int32_t> monsters;
        int32_t total = 0;
        for (const SPrizeCard& card : cards) {
            monsters.insert(card.monster);
            const bool collected = game.MonsterCollected[static_cast<size_t>(card.monster)] != 0;
            EXPECT_EQ(card.value,
                      collected ? MonsterCards[static_cast<size_t>(card.monster)].cash : 0);
            total += card.value;
        }
        EXPECT_EQ(monsters.size(), 10u);
        EXPECT_EQ(total, game.CashWon);
    }
}

// Values are the cash per monster index; each pick is marked taken before the next call, and equal
// values come out in ascending index order (1 before 4, 3 before 7, 2 before 9, 0 before 8). Once
// all ten are taken, -1 is returned.
TEST(PrizeRules, TimeOutsPickZeroCardsFirstThenTheLowestCashInMonsterOrder) {
    PrizeCards cards;
    const int32_t values[] = {500, 0, 150, 50, 0, 300, 100, 50, 500, 150};
    for (size_t i = 0; i < cards.size(); ++i) {
        cards[i].value = values[i];
    }
    const int32_t expected[] = {1, 4, 3, 7, 2, 9, 6, 5, 0, 8};
    for (int32_t pick : expected) {
        EXPECT_EQ(AutomaticPick(cards), pick);
        cards[static_cast<size_t>(pick)].picked = true;
    }
    EXPECT_EQ(AutomaticPick(cards), -1);
}

// Shares are paid, toMain and toSlush: prize 1000 at slush -600 or -500 splits half and half, at
// -400 all of it goes to main, 950 sends nothing to slush, 1300 at -900 splits 800 and 500, and a
// zero prize gives all zeros.
TEST(PrizeRules, CashOutShares) {
    struct Case {
        int32_t prize;
        int32_t slush;
        SCashOutShares expected;
    } const cases[] = {
        {1000, -600, {1000, 500, 500}}, {1000, -400, {1000, 1000, 0}},
        {1000, -500, {1000, 500, 500}}, {950, -600, {950, 950, 0}},
        {1300, -900, {1300, 800, 500}}, {0, -900, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const SCashOutShares shares = ShareCashOut(c.prize, c.slush);
        EXPECT_EQ(shares.paid, c.expected.paid) << c.prize << " " << c.slush;
        EXPECT_EQ(shares.toMain, c.expected.toMain) << c.prize << " " << c.slush;
        EXPECT_EQ(shares.toSlush, c.expected.toSlush) << c.prize << " " << c.slush;
    }
}

// Only amounts with a texture get a pack-and-member path; 1300 and 0 have none and yield nullptr.
TEST(PrizeRules, PrizePictures) {
    EXPECT_STREQ(PrizePicture(50), "TexPack.tid>>50p.tga");
    EXPECT_STREQ(PrizePicture(950), "TexPack.tid>>9-50.tga");
    EXPECT_STREQ(PrizePicture(1000), "TexPack.tid>>10.tga");
    EXPECT_EQ(PrizePicture(1300), nullptr);
    EXPECT_EQ(PrizePicture(0), nullptr);
}

// Level 9 is expected to take level 0's time, as level 7 took level 0's offers above.
TEST(PrizeRules, SwapSpeedsByLevel) {
    EXPECT_FLOAT_EQ(SwapSecondsForLevel(0), 0.1f);
    EXPECT_FLOAT_EQ(SwapSecondsForLevel(1), 0.2f);
    EXPECT_FLOAT_EQ(SwapSecondsForLevel(4), 0.7f);
    EXPECT_FLOAT_EQ(SwapSecondsForLevel(9), 0.1f);
}

}  // namespace

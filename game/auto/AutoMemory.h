// What the automatic player has seen of a bonus game or the prize round, and what it remembers.
//
// A person watching the bonus table sees pieces turn face up and down and reads their faces;
// the prize round shows its cards' cash before it turns them down and shuffles them. The memory
// watches the same things once a frame (whether or not the player acts in that frame) and keeps
// each shown piece with the play settings' `memory` chance, drawn from the player's own
// generator. It starts afresh whenever the game enters another play state, so each bonus game
// and prize round is remembered on its own.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game/auto/AutoSpec.h"
#include "game/play/BonusDraws.h"
#include "game/play/CurrentGame.h"
#include "game/play/PrizeRules.h"

inline constexpr int32_t kForgotten = -1;

// SIMPLE SATAN: the discs that lit up, in order (kForgotten where the player lost one), and
// whether the showing is over.
struct SSatanMemory {
    std::vector<int32_t> sequence;
    std::array<bool, 4> wasUp{};
    double lastChange = 0.0;
    bool picking = false;
    int32_t picks = 0;
};

// PAIRS: the face remembered on each disc ("" when unknown).
struct SPairsMemory {
    std::array<std::string, 16> face{};
    std::array<bool, 16> wasUp{};
};

// WHAT A MIX UP!: the card the player follows through the swaps (kForgotten: it lost it).
struct SMixUpMemory {
    bool seenUp = false;
    bool turnedDown = false;
    int32_t followed = kForgotten;
    double stillSince = 0.0;
};

// PHANTOM'S PATH: the arrow's row in each column 0..4 and the reward column's cards.
struct SPathMemory {
    bool seen = false;
    std::array<int32_t, kPathColumns> arrowRow{};
    std::array<bool, kPathRows> rewardKnown{};
    std::array<SPathCard, kPathRows> reward{};
    // The row chosen for each column, so that a click the game did not take is repeated.
    std::array<int32_t, kPathColumns> chosen{};
};

// DOPPELGANGER: the choice (0..K-1) remembered for each place of the sequence.
struct SDoppelMemory {
    std::array<bool, kDoppelgangerMaxLength> wasUp{};
    std::array<int32_t, kDoppelgangerMaxLength> choice{};
    std::array<int32_t, kDoppelgangerMaxLength> guess{};
};

// SPLAT-A-BAT: when each bat came up (negative: it is down).
struct SBatMemory {
    std::array<double, 16> upSince{};
};

// The prize round: each card's cash as the player remembers it where it lies (kForgotten:
// forgotten, or lost in the shuffle), and the cash of all ten cards together (every card was
// shown face up).
struct SPrizeMemory {
    bool seen = false;
    // The shuffle rounds left when the player last looked: each round that passes may lose it a
    // card.
    int32_t roundsLeft = -1;
    std::array<int32_t, kPrizeCards> value{};
    int32_t total = 0;
    // The player's decisions, kept until the round shows them taken: the offer (1 take,
    // 0 leave, kForgotten undecided) and the card it means to pick next.
    int32_t takes = kForgotten;
    int32_t nextCard = kForgotten;
};

class CAutoMemory {
public:
    // Watches this frame's table (or cards) for the game's current state; `now` is in seconds.
    void Observe(const SCurrentGame& game, const SAutoSpec& spec, std::mt19937& random, double now);
    // Forgets everything (a new game).
    void Clear();

    SSatanMemory satan;
    SPairsMemory pairs;
    SMixUpMemory mixUp;
    SPathMemory path;
    SDoppelMemory doppel;
    SBatMemory bats;
    SPrizeMemory prize;

private:
    int32_t m_State = -1;
};

// The prize the player expects from two picks with what it remembers: each pick takes the best
// remembered card left, or an unremembered one when those are worth more on average (the cash
// of all cards less the remembered ones, shared among the unremembered).
double ExpectedPicks(const SPrizeMemory& memory, const PrizeCards& cards);
// The card the player picks next by the same rule (-1 when every card is picked); an
// unremembered card is drawn from `random`.
int32_t ChooseRememberedCard(const SPrizeMemory& memory, const PrizeCards& cards,
                             std::mt19937& random);

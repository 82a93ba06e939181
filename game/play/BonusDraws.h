// The draws and counting rules of three bonus games, apart from their pieces and timing:
// PHANTOM'S PATH (the 6 x 5 table of arrows, losing cards and the reward column),
// DOPPELGANGER (choices, sequence and the pieces' scale) and SPLAT-A-BAT (the hit count).
//
// Every draw comes from CEng::Random in the order the games make them, so a game repeats
// exactly from the seed; the play states call these at the points where they draw.
#pragma once

#include <array>
#include <cstdint>

// ---- PHANTOM'S PATH ----------------------------------------------------------------------

constexpr int32_t kPathColumns = 6;
constexpr int32_t kPathRows = 5;
constexpr int32_t kPathCards = kPathColumns * kPathRows;
constexpr int32_t kPathRewardColumn = kPathColumns - 1;

constexpr const char* kPathLosePicture = "LOSE POINTS.png";
constexpr const char* kPathAddPicture = "ADD POINTS.png";
constexpr const char* kPathArrowPicture = "FORWARDARROW.png";

// A card's kind: what the reward column's card does with its value.
enum class EPathKind : int32_t { LosePoints = 0, AddPoints = 1 };

struct SPathCard {
    const char* picture = kPathLosePicture;
    int32_t value = 0;  // 0 for an arrow
    EPathKind kind = EPathKind::LosePoints;
};

// Item n of "Bonus#Cards" is card n: column c holds the items 5c .. 5c + 4, top to bottom.
using PathTable = std::array<SPathCard, kPathCards>;

constexpr int32_t PathCardItem(int32_t column, int32_t row) {
    return column * kPathRows + row;
}

// Deals the table: every card a losing card (value 100..400), one arrow per column 0..4 in a
// row that differs from the previous column's, then the five reward cards (value 200..700),
// of which at least one adds points and at least one loses them.
PathTable DealPhantomsPath();

// The row of the arrow in a column 0..4 (-1 when the column holds none).
int32_t PathArrowRow(const PathTable& table, int32_t column);

// The row the game presses for the player at time-out: in the columns 0..4 a card that is not
// the arrow (Random(5) again until one is found), in the reward column any card (one draw).
int32_t DrawPathTimeoutRow(const PathTable& table, int32_t column);

// What a pick in the current column does.
enum class EPathPick { Arrow, LosingCard, Reward };
EPathPick ClassifyPathPick(const SPathCard& card, int32_t column);

// The result of the game's last pick: a losing card (or a reward card that loses points)
// loses its value, no more than the score; an ADD POINTS reward wins its value.
struct SPathResult {
    bool won = false;
    int32_t points = 0;
};
SPathResult PathResult(const SPathCard& card, int32_t score);

// ---- DOPPELGANGER ------------------------------------------------------------------------

constexpr int32_t kDoppelgangerMonsters = 10;
constexpr int32_t kDoppelgangerMaxLength = 6;
constexpr int32_t kDoppelgangerMaxChoices = 6;
// The sequence discs are items 0..L-1, the choice discs items 6..6+K-1 of "Bonus#Discs".
constexpr int32_t kDoppelgangerFirstChoiceItem = 6;

struct SDoppelgangerDeal {
    int32_t choices = 3;  // K, 3..6
    int32_t length = 3;   // L, 3..6
    // The ten monsters in a random order; choice disc j shows monster order[j].
    std::array<int32_t, kDoppelgangerMonsters> order{};
    // Sequence place i holds choice sequence[i] (0..K-1; repeats allowed).
    std::array<int32_t, kDoppelgangerMaxLength> sequence{};
};

// The draws of the set-up: K, L, the order of the monsters, the sequence.
SDoppelgangerDeal DealDoppelganger();

// ---- SPLAT-A-BAT -------------------------------------------------------------------------

constexpr int32_t kBatDiscs = 16;
constexpr int32_t kBatMostUp = 3;
constexpr int32_t kBatPointsPerHit = 10;

// The net hit count after a pick: a bat that is up counts one more, a down disc takes one
// away, but never below 0.
int32_t CountBatPick(int32_t hits, bool batUp);

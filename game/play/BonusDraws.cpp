/*
 * Deals and scores the random parts of three bonus games. Each draw goes through Draw, which
 * narrows CEng::Random(n) to int32_t, so the order of calls here fixes the order of draws.
 * DealPhantomsPath builds the table that PathArrowRow, DrawPathTimeoutRow and ClassifyPathPick
 * later read. In columns 0..4 the arrow is told apart only by its value of 0, since losing cards
 * are worth 100 or more. PathResult scores the last pick, DealDoppelganger sets up one round, and
 * CountBatPick updates a running hit count.
 */
#include "game/play/BonusDraws.h"

#include <algorithm>

#include "engine/core/Eng.h"

namespace {

constexpr uint32_t kLoseValueSteps = 4;  // 100, 200, 300 or 400
constexpr int32_t kLoseValueBase = 100;
constexpr uint32_t kRewardValueSteps = 6;  // 200 .. 700
constexpr int32_t kRewardValueBase = 200;
constexpr int32_t kValueUnit = 100;

int32_t Draw(uint32_t n) {
    return static_cast<int32_t>(CEng::Random(n));
}

}  // namespace

PathTable DealPhantomsPath() {
    PathTable table;
    for (SPathCard& card : table) {
        card.picture = kPathLosePicture;
        // The value is a draw times 100 plus 100: a draw of 2 gives 300.
        card.value = Draw(kLoseValueSteps) * kValueUnit + kLoseValueBase;
        card.kind = EPathKind::LosePoints;
    }
    int32_t previousRow = -1;
    for (int32_t column = 0; column < kPathRewardColumn; ++column) {
        int32_t row = Draw(kPathRows);
        // previousRow starts at -1, so column 0 may take any row; later columns draw again until
        // the row differs from the row before.
        while (row == previousRow) {
            row = Draw(kPathRows);
        }
        SPathCard& arrow = table[static_cast<size_t>(PathCardItem(column, row))];
        arrow.picture = kPathArrowPicture;
        arrow.value = 0;
        previousRow = row;
    }
    bool seenLose = false;
    bool seenAdd = false;
    for (int32_t row = 0; row < kPathRows; ++row) {
        SPathCard& card = table[static_cast<size_t>(PathCardItem(kPathRewardColumn, row))];
        EPathKind kind = Draw(2) == 0 ? EPathKind::LosePoints : EPathKind::AddPoints;
        // The last card makes sure the column offers both a prize and a penalty.
        if (row == kPathRows - 1) {
            if (!seenLose) {
                // If rows 0..3 all drew LosePoints, row 4 is forced to AddPoints; if they all drew
                // AddPoints, row 4 is forced to LosePoints.
                kind = EPathKind::LosePoints;
            } else if (!seenAdd) {
                kind = EPathKind::AddPoints;
            }
        }
        seenLose = seenLose || kind == EPathKind::LosePoints;
        seenAdd = seenAdd || kind == EPathKind::AddPoints;
        card.kind = kind;
        card.picture = kind == EPathKind::AddPoints ? kPathAddPicture : kPathLosePicture;
        // The value is a draw times 100 plus 200: a draw of 5 gives 700. It is never 0, so no
        // reward card reads as an arrow.
        card.value = Draw(kRewardValueSteps) * kValueUnit + kRewardValueBase;
    }
    return table;
}

int32_t PathArrowRow(const PathTable& table, int32_t column) {
    if (column < 0 || column >= kPathRewardColumn) {
        return -1;
    }
    for (int32_t row = 0; row < kPathRows; ++row) {
        // The first card worth 0 is the arrow; DealPhantomsPath puts exactly one in each column
        // 0..4.
        if (table[static_cast<size_t>(PathCardItem(column, row))].value == 0) {
            return row;
        }
    }
    return -1;
}

int32_t DrawPathTimeoutRow(const PathTable& table, int32_t column) {
    if (column >= kPathRewardColumn || PathArrowRow(table, column) < 0) {
        return Draw(kPathRows);
    }
    int32_t row = Draw(kPathRows);
    // This ends, because only one card in the column is worth 0.
    while (table[static_cast<size_t>(PathCardItem(column, row))].value == 0) {
        row = Draw(kPathRows);
    }
    return row;
}

EPathPick ClassifyPathPick(const SPathCard& card, int32_t column) {
    if (column >= kPathRewardColumn) {
        return EPathPick::Reward;
    }
    return card.value == 0 ? EPathPick::Arrow : EPathPick::LosingCard;
}

SPathResult PathResult(const SPathCard& card, int32_t score) {
    if (card.kind == EPathKind::AddPoints) {
        return {true, card.value};
    }
    // The loss is capped at the score and floored at 0: a card worth 400 against a score of 250
    // loses 250, and a negative score loses 0.
    return {false, std::clamp(card.value, 0, std::max(score, 0))};
}

SDoppelgangerDeal DealDoppelganger() {
    SDoppelgangerDeal deal;
    // Each of Draw(4) + 3 gives 3..6, which fits sequence's six places and the six choice discs.
    deal.choices = Draw(4) + 3;
    deal.length = Draw(4) + 3;
    std::array<bool, kDoppelgangerMonsters> taken{};
    for (int32_t& monster : deal.order) {
        int32_t drawn = Draw(kDoppelgangerMonsters);
        // Draws again until it finds an unused monster, so order ends up as a permutation of 0..9.
        while (taken[static_cast<size_t>(drawn)]) {
            drawn = Draw(kDoppelgangerMonsters);
        }
        taken[static_cast<size_t>(drawn)] = true;
        monster = drawn;
    }
    for (int32_t place = 0; place < deal.length; ++place) {
        // Only places below length are filled; the rest keep 0.
        deal.sequence[static_cast<size_t>(place)] = Draw(static_cast<uint32_t>(deal.choices));
    }
    return deal;
}

int32_t CountBatPick(int32_t hits, bool batUp) {
    if (batUp) {
        return hits + 1;
    }
    // A miss at 0 hits stays at 0 and does not go negative.
    return hits > 0 ? hits - 1 : 0;
}

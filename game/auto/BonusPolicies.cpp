#include "game/auto/BonusPolicies.h"

#include <vector>

#include "engine/video/Node3D.h"
#include "game/auto/AutoMemory.h"
#include "game/play/BonusTable.h"
#include "game/play/Doppelganger.h"
#include "game/play/PhantomsPath.h"
#include "game/play/SplatABat.h"

namespace {

constexpr int32_t kSatanDiscs = 4;
constexpr int32_t kPairsDiscs = 16;
constexpr int32_t kMixUpCards = 4;
// WHAT A MIX UP! swaps with a pause of a tenth of a second between swaps: cards that have lain
// still for longer have stopped for good.
constexpr double kMixUpStillSeconds = 0.4;
// A bat must have been seen before the hand can move to it: this share of the reaction time.
constexpr double kBatSightShare = 0.5;

std::optional<SAutoClick> ClickPiece(EBonusPieces pieces, int32_t index) {
    int32_t x = 0;
    int32_t y = 0;
    if (!PieceScreenCentre(pieces, index, x, y)) {
        return std::nullopt;
    }
    return SAutoClick{x, y};
}

bool Shown(EBonusPieces pieces, int32_t index) {
    const CNode3D* node = FindPiece(pieces, index);
    return node != nullptr && node->IsVisible();
}

int32_t Draw(std::mt19937& random, int32_t count) {
    std::uniform_int_distribution<int32_t> pick(0, count - 1);
    return pick(random);
}

}  // namespace

// The discs in the order they lit; a forgotten one is guessed.
std::optional<SAutoClick> SimpleSatanPolicy(SAutoSituation& s) {
    SSatanMemory& m = s.memory->satan;
    if (!m.picking || m.picks >= static_cast<int32_t>(m.sequence.size()) ||
        AnyPieceMoving(EBonusPieces::Discs, 0, kSatanDiscs)) {
        return std::nullopt;
    }
    int32_t disc = m.sequence[static_cast<size_t>(m.picks)];
    if (disc == kForgotten) {
        disc = Draw(*s.random, kSatanDiscs);
    }
    std::optional<SAutoClick> click = ClickPiece(EBonusPieces::Discs, disc);
    if (click) {
        ++m.picks;
    }
    return click;
}

// With one disc open, its remembered twin, else a disc not yet seen; with none open, one of a
// remembered pair, else a disc not yet seen. The player waits while discs turn or two are up.
std::optional<SAutoClick> PairsPolicy(SAutoSituation& s) {
    const SPairsMemory& m = s.memory->pairs;
    if (AnyPieceMoving(EBonusPieces::Discs, 0, kPairsDiscs)) {
        return std::nullopt;
    }
    std::vector<int32_t> down;
    std::vector<int32_t> unknown;
    int32_t open = -1;
    int32_t up = 0;
    for (int32_t disc = 0; disc < kPairsDiscs; ++disc) {
        if (!Shown(EBonusPieces::Discs, disc)) {
            continue;
        }
        if (IsPieceFaceUp(EBonusPieces::Discs, disc)) {
            open = disc;
            ++up;
            continue;
        }
        down.push_back(disc);
        if (m.face[static_cast<size_t>(disc)].empty()) {
            unknown.push_back(disc);
        }
    }
    if (up > 1 || down.empty()) {
        return std::nullopt;  // the preview, a pair being judged, or nothing left
    }
    const std::string& openFace =
        open >= 0 ? PieceRecord(EBonusPieces::Discs, open).picture : std::string();
    for (int32_t a : down) {
        const std::string& face = m.face[static_cast<size_t>(a)];
        if (face.empty()) {
            continue;
        }
        if (open >= 0 && face == openFace) {
            return ClickPiece(EBonusPieces::Discs, a);
        }
        if (open < 0) {
            for (int32_t b : down) {
                if (b != a && m.face[static_cast<size_t>(b)] == face) {
                    return ClickPiece(EBonusPieces::Discs, a);
                }
            }
        }
    }
    const std::vector<int32_t>& from = unknown.empty() ? down : unknown;
    return ClickPiece(
        EBonusPieces::Discs,
        from[static_cast<size_t>(Draw(*s.random, static_cast<int32_t>(from.size())))]);
}

// Once the cards lie still face down: the followed card where it lies now, else any place.
std::optional<SAutoClick> MixUpPolicy(SAutoSituation& s) {
    SMixUpMemory& m = s.memory->mixUp;
    if (!m.turnedDown || s.now - m.stillSince < kMixUpStillSeconds) {
        return std::nullopt;
    }
    for (int32_t card = 0; card < kMixUpCards; ++card) {
        if (!Shown(EBonusPieces::Cards, card) || IsPieceFaceUp(EBonusPieces::Cards, card)) {
            return std::nullopt;  // chosen: the outcome shows
        }
    }
    if (*s.choice == kNoChoice) {
        *s.choice = m.followed != kForgotten ? m.followed : Draw(*s.random, kMixUpCards);
    }
    return ClickPiece(EBonusPieces::Cards, *s.choice);
}

// The remembered arrow of each column, else a guess; in the reward column the best card
// remembered to add points, else one not remembered, else the smallest loss.
std::optional<SAutoClick> PhantomsPathPolicy(SAutoSituation& s) {
    SPathMemory& m = s.memory->path;
    const int32_t column = PhantomsPathColumn();
    if (column < 0 || column >= kPathColumns ||
        AnyPieceMoving(EBonusPieces::Cards, 0, kPathCards)) {
        return std::nullopt;
    }
    int32_t& row = m.chosen[static_cast<size_t>(column)];
    if (row == kForgotten && column < kPathRewardColumn) {
        row = m.arrowRow[static_cast<size_t>(column)];
        if (row == kForgotten) {
            row = Draw(*s.random, kPathRows);
        }
    } else if (row == kForgotten) {
        int32_t bestAdd = -1;
        int32_t leastLoss = -1;
        std::vector<int32_t> unknown;
        for (int32_t r = 0; r < kPathRows; ++r) {
            const SPathCard& card = m.reward[static_cast<size_t>(r)];
            if (!m.rewardKnown[static_cast<size_t>(r)]) {
                unknown.push_back(r);
            } else if (card.kind == EPathKind::AddPoints) {
                if (bestAdd < 0 || card.value > m.reward[static_cast<size_t>(bestAdd)].value) {
                    bestAdd = r;
                }
            } else if (leastLoss < 0 ||
                       card.value < m.reward[static_cast<size_t>(leastLoss)].value) {
                leastLoss = r;
            }
        }
        if (bestAdd >= 0) {
            row = bestAdd;
        } else if (!unknown.empty()) {
            row =
                unknown[static_cast<size_t>(Draw(*s.random, static_cast<int32_t>(unknown.size())))];
        } else {
            row = leastLoss;
        }
    }
    return ClickPiece(EBonusPieces::Cards, PathCardItem(column, row));
}

// The choice disc showing the monster remembered at the next place, else a guess.
std::optional<SAutoClick> DoppelgangerPolicy(SAutoSituation& s) {
    SDoppelMemory& m = s.memory->doppel;
    const int32_t place = DoppelgangerNextPlace();
    const int32_t choices = DoppelgangerDealShown().choices;
    if (place < 0 || place >= kDoppelgangerMaxLength || choices < 1 ||
        AnyPieceMoving(EBonusPieces::Discs, kDoppelgangerFirstChoiceItem, choices)) {
        return std::nullopt;
    }
    int32_t& choice = m.guess[static_cast<size_t>(place)];
    if (choice == kForgotten) {
        choice = m.choice[static_cast<size_t>(place)];
        if (choice == kForgotten) {
            choice = Draw(*s.random, choices);
        }
    }
    return ClickPiece(EBonusPieces::Discs, kDoppelgangerFirstChoiceItem + choice);
}

// The bat that has been up longest, once the player has had time to see it.
std::optional<SAutoClick> SplatABatPolicy(SAutoSituation& s) {
    const SBatMemory& m = s.memory->bats;
    if (!SplatABatPlaying()) {
        return std::nullopt;
    }
    int32_t target = -1;
    for (int32_t disc = 0; disc < kBatDiscs; ++disc) {
        const double since = m.upSince[static_cast<size_t>(disc)];
        if (since >= 0.0 && s.now - since >= kBatSightShare * s.spec->react &&
            (target < 0 || since < m.upSince[static_cast<size_t>(target)])) {
            target = disc;
        }
    }
    if (target < 0) {
        return std::nullopt;
    }
    return ClickPiece(EBonusPieces::Discs, target);
}

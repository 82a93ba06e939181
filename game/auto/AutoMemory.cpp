/*
 * Once a frame, records what the automatic player saw of the current bonus game or prize round,
 * then uses the prize record to pick cards. Observe clears every record when the play state number
 * changes and calls the one helper for that state. Each helper reads pieces from the bonus table
 * or game modules and keeps a sighting only when Remembers draws under spec.memory. ExpectedPicks
 * and ChooseRememberedCard both use Outlook's split into the best remembered card and the
 * forgotten cards' average. Every draw comes from the caller's generator, so the order of calls
 * decides which sightings are kept.
 */
#include "game/auto/AutoMemory.h"

#include <algorithm>

#include "engine/video/Node3D.h"
#include "game/play/BonusTable.h"
#include "game/play/Doppelganger.h"
#include "game/play/PhantomsPath.h"
#include "game/play/PrizeRound.h"
#include "game/play/SplatABat.h"

namespace {

// The loops below walk these counts. SSatanMemory holds 4 entries and SPairsMemory holds 16, so
// these counts must not exceed those array sizes.
constexpr int32_t kSatanDiscs = 4;
constexpr int32_t kPairsDiscs = 16;
constexpr int32_t kMixUpCards = 4;
// SIMPLE SATAN lights a disc for half a second with half a second between; once nothing has lit
// for longer than that the showing is over and the timer runs.
constexpr double kSatanQuietSeconds = 0.75;
// Compared with PieceRecord's picture to find the card to follow.
constexpr const char* kMixUpFollowed = "ADD POINTS.png";

// True with probability spec.memory: a memory of 0 never keeps a sighting, and 1 or more always
// does. Each call uses up one draw.
bool Remembers(const SAutoSpec& spec, std::mt19937& random) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    return chance(random) < spec.memory;
}

// A missing piece reads as not shown.
bool Shown(EBonusPieces pieces, int32_t index) {
    const CNode3D* node = FindPiece(pieces, index);
    return node != nullptr && node->IsVisible();
}

bool ShownFaceUp(EBonusPieces pieces, int32_t index) {
    return Shown(pieces, index) && IsPieceFaceUp(pieces, index);
}

void ObserveSatan(SSatanMemory& m, const SAutoSpec& spec, std::mt19937& random, double now) {
    if (m.picking) {
        return;
    }
    bool anyUp = false;
    for (int32_t disc = 0; disc < kSatanDiscs; ++disc) {
        const bool up = ShownFaceUp(EBonusPieces::Discs, disc);
        bool& was = m.wasUp[static_cast<size_t>(disc)];
        // Only a disc going from dark to lit adds an entry, so a disc that stays lit over many
        // frames is counted once.
        if (up != was) {
            m.lastChange = now;
            if (up) {
                m.sequence.push_back(Remembers(spec, random) ? disc : kForgotten);
            }
        }
        was = up;
        anyUp = anyUp || up;
    }
    // Needs at least one lit disc so that the quiet before the showing starts is not taken as its
    // end. Example: disc 2 goes dark at 0.5 s and nothing else lights. At 1.25 s the quiet reaches
    // 0.75 s and picking starts with sequence {2}, after which the record is frozen until Clear.
    if (!m.sequence.empty() && !anyUp && now - m.lastChange >= kSatanQuietSeconds) {
        m.picking = true;
    }
}

void ObservePairs(SPairsMemory& m, const SAutoSpec& spec, std::mt19937& random) {
    for (int32_t disc = 0; disc < kPairsDiscs; ++disc) {
        const size_t d = static_cast<size_t>(disc);
        if (!Shown(EBonusPieces::Discs, disc)) {
            // Matched and gone.
            m.face[d].clear();
            m.wasUp[d] = false;
            continue;
        }
        const bool up = IsPieceFaceUp(EBonusPieces::Discs, disc);
        // Only the turn face up gives a chance to remember. A failed draw keeps any face
        // remembered from an earlier turn.
        if (up && !m.wasUp[d] && Remembers(spec, random)) {
            m.face[d] = PieceRecord(EBonusPieces::Discs, disc).picture;
        }
        m.wasUp[d] = up;
    }
}

void ObserveMixUp(SMixUpMemory& m, const SAutoSpec& spec, std::mt19937& random, double now) {
    bool allUp = true;
    bool allDown = true;
    for (int32_t card = 0; card < kMixUpCards; ++card) {
        const bool up = ShownFaceUp(EBonusPieces::Cards, card);
        allUp = allUp && up;
        // allDown requires every card to be shown, so a hidden card stops the turn-down from
        // counting.
        allDown = allDown && Shown(EBonusPieces::Cards, card) && !up;
    }
    // Runs once, on the first frame all cards are up. If several cards match the picture, the last
    // remembered one is followed.
    if (!m.seenUp && allUp) {
        m.seenUp = true;
        // The player keeps its eye on the card that adds points, if it can.
        for (int32_t card = 0; card < kMixUpCards; ++card) {
            if (PieceRecord(EBonusPieces::Cards, card).picture == kMixUpFollowed &&
                Remembers(spec, random)) {
                m.followed = card;
            }
        }
    }
    if (m.seenUp && allDown) {
        m.turnedDown = true;
    }
    // Moves forward while any card moves, so now - stillSince is how long the cards have been
    // still.
    if (AnyPieceMoving(EBonusPieces::Cards, 0, kMixUpCards)) {
        m.stillSince = now;
    }
}

void ObservePath(SPathMemory& m, const SAutoSpec& spec, std::mt19937& random) {
    // The table is read once: on the first frame card (0,0) is face up while PhantomsPathColumn is
    // still negative.
    if (m.seen || !ShownFaceUp(EBonusPieces::Cards, PathCardItem(0, 0)) ||
        PhantomsPathColumn() >= 0) {
        return;
    }
    m.seen = true;
    const PathTable& table = PhantomsPathTable();
    // Each arrow and each reward card gets its own draw. The reward is always copied, and
    // rewardKnown says whether it may be used.
    for (int32_t column = 0; column < kPathRewardColumn; ++column) {
        const int32_t row = PathArrowRow(table, column);
        m.arrowRow[static_cast<size_t>(column)] = Remembers(spec, random) ? row : kForgotten;
    }
    for (int32_t row = 0; row < kPathRows; ++row) {
        const size_t r = static_cast<size_t>(row);
        m.reward[r] = table[static_cast<size_t>(PathCardItem(kPathRewardColumn, row))];
        m.rewardKnown[r] = Remembers(spec, random);
    }
}

void ObserveDoppel(SDoppelMemory& m, const SAutoSpec& spec, std::mt19937& random) {
    if (DoppelgangerNextPlace() >= 0) {
        return;  // answering: the sequence discs now show the player's own answers
    }
    const SDoppelgangerDeal& deal = DoppelgangerDealShown();
    // Bounded by the deal's length and by the array size, whichever is smaller.
    for (int32_t place = 0; place < deal.length && place < kDoppelgangerMaxLength; ++place) {
        const size_t p = static_cast<size_t>(place);
        const bool up = ShownFaceUp(EBonusPieces::Discs, place);
        if (up && !m.wasUp[p]) {
            // The monster shown is the one on choice disc sequence[place].
            m.choice[p] = Remembers(spec, random) ? deal.sequence[p] : kForgotten;
        }
        m.wasUp[p] = up;
    }
}

// No draw here, so bat timings are seen exactly. upSince holds the time a bat was first seen up,
// or -1 while it is down or the game is not playing.
void ObserveBats(SBatMemory& m, double now) {
    for (int32_t disc = 0; disc < kBatDiscs; ++disc) {
        double& since = m.upSince[static_cast<size_t>(disc)];
        const bool up = SplatABatPlaying() && SplatABatIsUp(disc);
        if (!up) {
            since = -1.0;
        } else if (since < 0.0) {
            since = now;
        }
    }
}

// The eye follows a card through a swap that lasts at least the player's reaction time; a
// faster swap it follows only for that share of the time, so each round of the shuffle keeps a
// remembered card with the chance SwapSeconds / react (the game's payout levels act through
// that speed).
void FollowShuffle(SPrizeMemory& m, const SCurrentGame& game, const SAutoSpec& spec,
                   std::mt19937& random) {
    if (PrizeRoundPhase() != EPrizeStep::Shuffle) {
        return;
    }
    // Loss is tested only when the round count has dropped since the last look, and once per look
    // however many rounds passed. roundsLeft -1 skips the first look. Example: SwapSeconds 0.2 and
    // react 0.4 give keep 0.5. With react 0, or keep of 1 or more, nothing is lost and no draw is
    // used.
    if (m.roundsLeft >= 0 && game.ShuffleRounds < m.roundsLeft) {
        const double keep =
            spec.react > 0.0 ? static_cast<double>(game.SwapSeconds) / spec.react : 1.0;
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        for (int32_t& value : m.value) {
            if (value != kForgotten && keep < 1.0 && chance(random) >= keep) {
                value = kForgotten;
            }
        }
    }
    m.roundsLeft = game.ShuffleRounds;
}

void ObservePrize(SPrizeMemory& m, const SCurrentGame& game, const SAutoSpec& spec,
                  std::mt19937& random) {
    FollowShuffle(m, game, spec, random);
    // FollowShuffle runs before this check, so shuffle losses apply to values already memorised.
    if (m.seen || PrizeRoundPhase() != EPrizeStep::Memorise) {
        return;
    }
    m.seen = true;
    m.total = 0;
    const PrizeCards& cards = PrizeRoundCards();
    // total sums every card whether remembered or not; Outlook relies on it to price the forgotten
    // cards.
    for (size_t i = 0; i < cards.size(); ++i) {
        m.total += cards[i].value;
        m.value[i] = Remembers(spec, random) ? cards[i].value : kForgotten;
    }
}

}  // namespace

// Resets each record, then sets the slots where 0 would be a valid row, choice or cash to
// kForgotten. It sets upSince to -1 so that no bat reads as up.
void CAutoMemory::Clear() {
    satan = {};
    pairs = {};
    mixUp = {};
    path = {};
    path.arrowRow.fill(kForgotten);
    path.chosen.fill(kForgotten);
    doppel = {};
    doppel.choice.fill(kForgotten);
    doppel.guess.fill(kForgotten);
    bats = {};
    bats.upSince.fill(-1.0);
    prize = {};
    prize.value.fill(kForgotten);
}

void CAutoMemory::Observe(const SCurrentGame& game, const SAutoSpec& spec, std::mt19937& random,
                          double now) {
    const int32_t state = StateNumber(game.State);
    if (state != m_State) {
        m_State = state;
        Clear();
    }
    switch (game.State) {
        case PlayState::SimpleSatan:
            ObserveSatan(satan, spec, random, now);
            break;
        case PlayState::Pairs:
            ObservePairs(pairs, spec, random);
            break;
        case PlayState::MixUp:
            ObserveMixUp(mixUp, spec, random, now);
            break;
        case PlayState::PhantomsPath:
            ObservePath(path, spec, random);
            break;
        case PlayState::Doppelganger:
            ObserveDoppel(doppel, spec, random);
            break;
        case PlayState::SplatABat:
            ObserveBats(bats, now);
            break;
        case PlayState::PrizeRound:
            ObservePrize(prize, game, spec, random);
            break;
        default:
            break;
    }
}

namespace {

// The best remembered card not yet picked (-1: none), and how many cards are unremembered and
// unpicked, with their average cash.
struct SCardOutlook {
    int32_t best = -1;
    int32_t unknown = 0;
    double unknownMean = 0.0;
};

// Only remembered, unpicked cards can be best, and on a tie the lower index wins. unknownMean
// averages over all forgotten cards, picked or not, while unknown counts only the unpicked ones.
// Example: total 100, remembered 30 and 20, three forgotten: mean (100-50)/3 ≈ 16.7.
SCardOutlook Outlook(const SPrizeMemory& memory, const PrizeCards& cards) {
    SCardOutlook o;
    int32_t knownCash = 0;
    int32_t unknownCount = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        const int32_t v = memory.value[i];
        if (v != kForgotten) {
            knownCash += v;
            if (!cards[i].picked && (o.best < 0 || v > memory.value[static_cast<size_t>(o.best)])) {
                o.best = static_cast<int32_t>(i);
            }
        } else {
            ++unknownCount;
            if (!cards[i].picked) {
                ++o.unknown;
            }
        }
    }
    if (unknownCount > 0) {
        // What the forgotten cards hold together is what was shown less what is remembered.
        o.unknownMean = static_cast<double>(memory.total - knownCash) / unknownCount;
    }
    return o;
}

}  // namespace

// Simulates the two picks on copies, so the caller's memory and cards are untouched. A remembered
// card wins a tie with the forgotten average. Example above: 30, then 20 (still ≥ 16.7), gives 50.
// A pick with no card left adds nothing.
double ExpectedPicks(const SPrizeMemory& memory, const PrizeCards& cards) {
    SPrizeMemory left = memory;
    PrizeCards picked = cards;
    double expected = 0.0;
    for (int32_t pick = 0; pick < 2; ++pick) {
        const SCardOutlook o = Outlook(left, picked);
        const double bestKnown =
            o.best >= 0 ? static_cast<double>(left.value[static_cast<size_t>(o.best)]) : -1.0;
        if (o.best >= 0 && (o.unknown == 0 || bestKnown >= o.unknownMean)) {
            expected += bestKnown;
            picked[static_cast<size_t>(o.best)].picked = true;
        } else if (o.unknown > 0) {
            expected += o.unknownMean;
            // One unremembered card fewer, at the average.
            for (size_t i = 0; i < picked.size(); ++i) {
                if (left.value[i] == kForgotten && !picked[i].picked) {
                    picked[i].picked = true;
                    break;
                }
            }
        }
    }
    return expected;
}

// Applies the same rule as one step of ExpectedPicks. When a forgotten card wins, n counts down
// over the forgotten, unpicked cards in index order, so each is equally likely.
int32_t ChooseRememberedCard(const SPrizeMemory& memory, const PrizeCards& cards,
                             std::mt19937& random) {
    const SCardOutlook o = Outlook(memory, cards);
    if (o.best >= 0 &&
        (o.unknown == 0 ||
         static_cast<double>(memory.value[static_cast<size_t>(o.best)]) >= o.unknownMean)) {
        return o.best;
    }
    if (o.unknown == 0) {
        return -1;
    }
    std::uniform_int_distribution<int32_t> draw(0, o.unknown - 1);
    int32_t n = draw(random);
    for (size_t i = 0; i < cards.size(); ++i) {
        if (memory.value[i] == kForgotten && !cards[i].picked && n-- == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

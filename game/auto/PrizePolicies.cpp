#include "game/auto/PrizePolicies.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/video/Node2D.h"
#include "game/auto/AutoMemory.h"
#include "game/flow/MediaItems.h"
#include "game/play/PrizeRound.h"

namespace {

// The offer's buttons slide in: the player presses once they have come to rest.
bool AtRest(int32_t item, SPrizePoint at) {
    const CNode2D* node = FindNode2D(kPrizeRoundItems, item);
    return node != nullptr && node->IsVisible() && std::lround(node->x) == at.x &&
           std::lround(node->y) == at.y;
}

// The card slot a card lies in now (the cards move between the slots while they shuffle).
std::optional<SAutoClick> CardSlot(int32_t item) {
    const CNode2D* node = FindNode2D(kPrizeRoundItems, item);
    if (node == nullptr || !node->IsVisible()) {
        return std::nullopt;
    }
    const SPrizePoint* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const SPrizePoint& slot : kPrizeCardSlots) {
        const double dx = node->x - static_cast<float>(slot.x);
        const double dy = node->y - static_cast<float>(slot.y);
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = &slot;
        }
    }
    // A card still on its way between two slots is not clicked yet.
    if (nearest == nullptr || std::abs(node->x - static_cast<float>(nearest->x)) > 1.0f ||
        std::abs(node->y - static_cast<float>(nearest->y)) > 1.0f) {
        return std::nullopt;
    }
    return SAutoClick{nearest->x, nearest->y};
}

}  // namespace

bool TakesOffer(EOfferPolicy policy, int32_t offer, const SPrizeMemory& memory,
                const PrizeCards& cards) {
    switch (policy) {
        case EOfferPolicy::Take:
            return true;
        case EOfferPolicy::Leave:
            return false;
        case EOfferPolicy::Smart:
            break;
    }
    return static_cast<double>(offer) >= ExpectedPicks(memory, cards);
}

std::optional<SAutoClick> PrizeRoundPolicy(SAutoSituation& s) {
    const EPrizeStep phase = PrizeRoundPhase();
    SPrizeMemory& memory = s.memory->prize;
    const PrizeCards& cards = PrizeRoundCards();
    if (phase == EPrizeStep::TakeOrLeave) {
        if (!AtRest(kTakeButtonItem, kTakeButtonAt) || !AtRest(kLeaveButtonItem, kLeaveButtonAt)) {
            return std::nullopt;
        }
        if (memory.takes == kForgotten) {
            memory.takes = TakesOffer(s.spec->offer, s.game->Prize, memory, cards) ? 1 : 0;
        }
        const SPrizePoint at = memory.takes == 1 ? kTakeButtonAt : kLeaveButtonAt;
        return SAutoClick{at.x, at.y};
    }
    if (phase == EPrizeStep::Pick) {
        // The choice is kept until the card shows picked, so a click the round did not take is
        // repeated on the same card.
        int32_t& card = memory.nextCard;
        if (card < 0 || card >= kPrizeCards || cards[static_cast<size_t>(card)].picked) {
            card = ChooseRememberedCard(memory, cards, *s.random);
        }
        if (card < 0) {
            return std::nullopt;
        }
        return CardSlot(card);
    }
    return std::nullopt;
}

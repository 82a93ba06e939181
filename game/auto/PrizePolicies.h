// The automatic player's policy for the prize round: the offer (take, leave, or the smart
// choice of comparing it with the prize the remembered cards promise) and the two picks of the
// cards it remembers, clicked where the cards lie after the shuffle.
#pragma once

#include <optional>

#include "game/auto/AutoPlayer.h"

std::optional<SAutoClick> PrizeRoundPolicy(SAutoSituation& s);
// Whether a player with these settings and this memory takes `offer` (pence).
bool TakesOffer(EOfferPolicy policy, int32_t offer, const SPrizeMemory& memory,
                const PrizeCards& cards);

// The automatic player's policies for the six bonus games: each decides, from what is on the
// bonus table and what the player remembers of it (CAutoMemory), which piece to click next, and
// clicks it where the camera shows it (the piece's projected rectangle).
#pragma once

#include <optional>

#include "game/auto/AutoPlayer.h"

std::optional<SAutoClick> SimpleSatanPolicy(SAutoSituation& s);
std::optional<SAutoClick> PairsPolicy(SAutoSituation& s);
std::optional<SAutoClick> MixUpPolicy(SAutoSituation& s);
std::optional<SAutoClick> PhantomsPathPolicy(SAutoSituation& s);
std::optional<SAutoClick> DoppelgangerPolicy(SAutoSituation& s);
std::optional<SAutoClick> SplatABatPolicy(SAutoSituation& s);

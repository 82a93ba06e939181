// gbview --check: loads every entry of asset manifests through the engine's own loaders and
// reports each one that fails, by name.
#pragma once

#include <string>
#include <vector>

// Each manifest line: an asset path as the game requests it, optionally a TAB and its kind
// (image, model, sound, video, font). Returns the number of entries that failed to load.
int CheckManifests(const std::vector<std::string>& manifests, bool verbose);

// Builds a snapshot from a cabinet's data folder, read-only, while the game may be running.
//
// The game replaces each record file whole (written beside it and renamed), so each file is read
// once into memory and checked there: a read sees one whole version or the other. A record that
// is damaged or foreign stops the snapshot (nothing half-read is sent); a missing one is a
// cabinet that has not made it yet, and counts as empty.
#pragma once

#include <optional>
#include <string>

#include "tools/gbfleet/lib/Snapshot.h"

namespace fleet {

inline constexpr size_t kErrorLinesSent = 20;

std::optional<SSnapshot> CollectSnapshot(const std::string& dataFolder, const std::string& cabinet,
                                         int64_t sequence, int64_t now, std::string& problem);

}  // namespace fleet

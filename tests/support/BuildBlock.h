// Builds build-configuration blocks for tests, with the program's own markers.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A block holding one record per value (each record one byte long), "*" filler and end marker.
std::vector<uint8_t> MakeBuildBlock(const std::vector<uint8_t>& values);

// Same, but with raw records of any length and a count byte that may differ from the records.
std::vector<uint8_t> MakeBuildBlockRaw(uint8_t count,
                                       const std::vector<std::vector<uint8_t>>& records);

}  // namespace testsupport

// The build configuration block: numbered one-byte build keys inside the program's read-only
// data, between two marker texts, so that a built program can be patched (tool "buildconfig")
// without rebuilding.
//
// Layout: begin marker (70 characters and a zero byte), count byte, records of a 16-bit
// little-endian length and that many value bytes, "*" filler, end marker (30 characters). The
// area between the begin marker's zero byte and the end marker is 231 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace BuildConfig {

inline constexpr size_t kBeginMarkerLength = 70;
inline constexpr size_t kEndMarkerLength = 30;
inline constexpr size_t kAreaSize = 231;
inline constexpr size_t kBlockSize = kBeginMarkerLength + 1 + kAreaSize + kEndMarkerLength;

// The program's own block, read through a barrier so that the optimiser never folds the shipped
// values into the code: a patched program must see the patched bytes.
std::span<const uint8_t> ProgramBlock();

// The marker texts, taken from the program's block itself (so the program holds them once).
std::span<const uint8_t> BeginMarker();
std::span<const uint8_t> EndMarker();

struct Record {
    size_t offset;  // offset of the value bytes within the block
    std::vector<uint8_t> value;
};

// Parses a block laid out as above (starting at its begin marker). Records stop early at the
// end marker or at the end of the area. Returns false when the block is not a build block.
bool ParseBlock(std::span<const uint8_t> block, std::vector<Record>& records);

}  // namespace BuildConfig

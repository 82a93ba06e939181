// The shipped build configuration block and its parser.
#include "engine/core/BuildConfig.h"

#include <algorithm>
#include <cstring>

namespace BuildConfig {
namespace {

// Mirrors the header's layout: the begin marker with its zero byte, the 231-byte area, then the
// end marker with no terminator. The static_assert proves no padding sits between the fields.
struct Block {
    char begin[kBeginMarkerLength + 1];
    uint8_t area[kAreaSize];
    char end[kEndMarkerLength];
};
static_assert(sizeof(Block) == kBlockSize);

constexpr Block MakeShippedBlock() {
    // The begin array is one byte longer than the marker, so the string literal's terminating zero
    // becomes the zero byte that ParseBlock checks.
    Block block{"GRAVEBEAT:BUILD-CONFIGURATION-BEGIN:5e2c81f7a94d3b60c1e8f2a7d4b95c3e0f", {}, {}};
    // Eleven one-byte records: "4" = 1 (full screen), "11" = 3 (platform protocol), others 0.
    constexpr uint8_t kShipped[11] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3};
    size_t at = 0;
    // Each record takes three bytes: a length of 1 stored little-endian as 1, 0, then the value.
    // With the count byte, 1 + 11 * 3 = 34 bytes are used and the other 197 are '*' filler.
    block.area[at++] = 11;
    for (uint8_t value : kShipped) {
        block.area[at++] = 1;
        block.area[at++] = 0;
        block.area[at++] = value;
    }
    while (at < kAreaSize) {
        block.area[at++] = '*';
    }
    constexpr char kEnd[] = "GRAVEBEAT:BUILD-CONFIG-END:9d4";
    static_assert(sizeof kEnd - 1 == kEndMarkerLength);
    // The end marker has no terminating zero, so it is copied byte by byte rather than from a
    // literal.
    for (size_t i = 0; i < kEndMarkerLength; ++i) {
        block.end[i] = kEnd[i];
    }
    return block;
}

// Kept in the output even though only its address is used, and never folded into code.
[[gnu::used]] const Block g_ShippedBlock = MakeShippedBlock();

static_assert(sizeof("GRAVEBEAT:BUILD-CONFIGURATION-BEGIN:5e2c81f7a94d3b60c1e8f2a7d4b95c3e0f") -
                  1 ==
              kBeginMarkerLength);

// The empty asm makes the pointer's value opaque to the optimiser, so every read goes to the
// stored bytes rather than to constants known at build time.
const uint8_t* Launder(const void* p) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    asm volatile("" : "+r"(q));
    return q;
}

}  // namespace

std::span<const uint8_t> ProgramBlock() {
    return {Launder(&g_ShippedBlock), kBlockSize};
}

std::span<const uint8_t> BeginMarker() {
    return ProgramBlock().subspan(0, kBeginMarkerLength);
}

std::span<const uint8_t> EndMarker() {
    return ProgramBlock().subspan(kBeginMarkerLength + 1 + kAreaSize, kEndMarkerLength);
}

bool ParseBlock(std::span<const uint8_t> block, std::vector<Record>& records) {
    records.clear();
    const auto begin = BeginMarker();
    const auto end = EndMarker();
    // A block needs the begin marker, its zero byte and the count byte.
    if (block.size() < kBeginMarkerLength + 2 ||
        !std::equal(begin.begin(), begin.end(), block.begin()) || block[kBeginMarkerLength] != 0) {
        return false;
    }
    size_t at = kBeginMarkerLength + 1;
    // Records may not run past the area, even when the span is longer.
    const size_t limit = std::min(block.size(), kBeginMarkerLength + 1 + kAreaSize);
    const unsigned count = block[at++];
    auto endMarkerAt = [&](size_t pos) {
        return pos + kEndMarkerLength <= block.size() &&
               std::equal(end.begin(), end.end(), block.begin() + pos);
    };
    for (unsigned index = 1; index <= count; ++index) {
        if (endMarkerAt(at) || at + 2 > limit) {
            break;
        }
        // The first record's length bytes sit at 72-73 and its value at offset 74: marker 70, zero
        // byte 1, count byte 1.
        const size_t length = block[at] | (size_t(block[at + 1]) << 8);
        at += 2;
        if (at + length > limit) {
            break;
        }
        records.push_back(
            {at, std::vector<uint8_t>(block.begin() + at, block.begin() + at + length)});
        at += length;
    }
    return true;
}

}  // namespace BuildConfig

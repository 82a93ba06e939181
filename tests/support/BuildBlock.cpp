/*
 * Builds test build-configuration blocks in memory: the program's begin marker, a zero byte, a
 * data area and the end marker. The area is a count byte followed by records, each with a two-byte
 * length, and it is cut or padded with '*' to exactly BuildConfig::kAreaSize. The count byte is
 * written as given, so tests can make it disagree with the records.
 */
#include "support/BuildBlock.h"

#include "engine/core/BuildConfig.h"

namespace testsupport {

std::vector<uint8_t> MakeBuildBlockRaw(uint8_t count,
                                       const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> block(BuildConfig::BeginMarker().begin(),
                               BuildConfig::BeginMarker().end());
    block.push_back(0);
    std::vector<uint8_t> area{count};
    for (const auto& record : records) {
        // The length goes low byte first: a 3-byte record starts 0x03 0x00, and a 300-byte one
        // starts 0x2C 0x01.
        area.push_back(static_cast<uint8_t>(record.size() & 0xff));
        area.push_back(static_cast<uint8_t>(record.size() >> 8));
        area.insert(area.end(), record.begin(), record.end());
    }
    area.resize(BuildConfig::kAreaSize, '*');
    block.insert(block.end(), area.begin(), area.end());
    block.insert(block.end(), BuildConfig::EndMarker().begin(), BuildConfig::EndMarker().end());
    return block;
}

std::vector<uint8_t> MakeBuildBlock(const std::vector<uint8_t>& values) {
    std::vector<std::vector<uint8_t>> records;
    for (uint8_t v : values) {
        // Each value becomes its own one-byte record, and the count byte is the number of values.
        records.push_back({v});
    }
    return MakeBuildBlockRaw(static_cast<uint8_t>(values.size()), records);
}

}  // namespace testsupport

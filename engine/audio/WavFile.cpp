#include "engine/audio/WavFile.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 36;
constexpr size_t kDataSearchLimit = 256;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool ParseWav(std::span<const uint8_t> file, SWaveData& out) {
    if (file.size() < kHeaderSize) {
        return false;
    }
    const uint8_t* p = file.data();
    if (memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0 ||
        memcmp(p + 12, "fmt ", 4) != 0 || U16(p + 20) != 1) {
        return false;
    }
    const uint32_t fmtSize = U32(p + 16);
    SWaveFormat format;
    format.formatTag = 1;
    format.channels = U16(p + 22);
    format.samplesPerSecond = U32(p + 24);
    format.bytesPerSecond = U32(p + 28);
    format.blockAlign = U16(p + 32);
    format.bitsPerSample = U16(p + 34);

    size_t sizeAt = 0;
    if (fmtSize == 16 && file.size() >= kHeaderSize + 8 && memcmp(p + 36, "data", 4) == 0) {
        sizeAt = kHeaderSize + 4;
    } else {
        // An extended fmt chunk or another chunk first: search a bounded stretch for "data".
        const size_t end = std::min(file.size(), kHeaderSize + kDataSearchLimit);
        for (size_t at = kHeaderSize; at + 8 <= end; ++at) {
            if (memcmp(p + at, "data", 4) == 0) {
                sizeAt = at + 4;
                break;
            }
        }
        if (sizeAt == 0) {
            return false;
        }
    }
    const uint32_t declared = U32(p + sizeAt);
    const size_t offset = sizeAt + 4;
    if (declared == 0 || offset > file.size()) {
        return false;
    }
    out.format = format;
    out.dataOffset = offset;
    // A truncated file plays what it holds rather than reading past its end.
    out.dataSize = std::min<size_t>(declared, file.size() - offset);
    return out.dataSize > 0;
}

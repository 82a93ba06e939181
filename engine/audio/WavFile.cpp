#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kRiffHeader = 12;
constexpr size_t kChunkHeader = 8;
constexpr size_t kPcmFormatSize = 16;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool PrintableId(std::span<const uint8_t> file, size_t at) {
    if (at + 4 > file.size()) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (file[at + i] < 0x20 || file[at + i] > 0x7E) {
            return false;
        }
    }
    return true;
}

// Where the chunk after one ending at `end` starts. Chunks of odd size are followed by a pad
// byte; some writers leave it out, which shows as a chunk name one byte earlier.
size_t NextChunk(std::span<const uint8_t> file, size_t end, uint32_t size) {
    if ((size & 1u) == 0 || PrintableId(file, end + 1) || !PrintableId(file, end)) {
        return end + (size & 1u);
    }
    return end;
}

}  // namespace

bool ParseWav(std::span<const uint8_t> file, SWaveData& out) {
    if (file.size() < kRiffHeader + kChunkHeader || memcmp(file.data(), "RIFF", 4) != 0 ||
        memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    const uint8_t* p = file.data();
    if (memcmp(p + kRiffHeader, "fmt ", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    SWaveFormat format;
    size_t at = kRiffHeader;
    while (at <= file.size() - kChunkHeader) {
        const uint32_t size = U32(p + at + 4);
        const size_t body = at + kChunkHeader;
        const size_t held = file.size() - body;
        if (memcmp(p + at, "fmt ", 4) == 0) {
            if (size < kPcmFormatSize || held < kPcmFormatSize || U16(p + body) != 1) {
                return false;  // not PCM, or no room for the PCM fields
            }
            format.formatTag = 1;
            format.channels = U16(p + body + 2);
            format.samplesPerSecond = U32(p + body + 4);
            format.bytesPerSecond = U32(p + body + 8);
            format.blockAlign = U16(p + body + 12);
            format.bitsPerSample = U16(p + body + 14);
            haveFormat = true;
        } else if (memcmp(p + at, "data", 4) == 0) {
            const size_t frame =
                static_cast<size_t>(format.channels) * ((format.bitsPerSample + 7u) / 8u);
            if (!haveFormat || frame == 0) {
                return false;
            }
            // A truncated file plays what it holds rather than reading past its end, in whole
            // sample frames.
            size_t bytes = std::min<size_t>(size, held);
            bytes -= bytes % frame;
            if (bytes == 0) {
                return false;
            }
            out.format = format;
            out.dataOffset = body;
            out.dataSize = bytes;
            return true;
        }
        if (size > held) {
            return false;  // a chunk before the data runs past the end of the file
        }
        at = NextChunk(file, body + size, size);
    }
    return false;
}

// PCM WAV headers: the RIFF/WAVE start, the fmt chunk and the data chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct SWaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

struct SWaveData {
    SWaveFormat format;
    size_t dataOffset = 0;  // where the PCM bytes start in the file
    size_t dataSize = 0;    // PCM byte count, cut to what the file holds
};

// Parses a WAV file held in memory: "RIFF", "WAVE", then chunks walked by their sizes (odd
// sizes padded, as written or not), the first being "fmt " with format tag 1 (PCM). The data
// chunk is cut to what the file holds and rounded down to whole sample frames. False when there
// is no such data chunk before the end of the file, or it holds no whole frame.
bool ParseWav(std::span<const uint8_t> file, SWaveData& out);

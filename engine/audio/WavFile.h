// PCM WAV headers: the fixed 36-byte RIFF/WAVE/fmt start and the "data" chunk after it.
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

// Parses a WAV file held in memory. The first 36 bytes must hold "RIFF", "WAVE", "fmt " and
// format tag 1 (PCM). With a 16-byte fmt chunk directly followed by "data", that chunk is used;
// otherwise at most 256 bytes after the fmt start are searched for "data". False when there is
// no data chunk or its size is 0.
bool ParseWav(std::span<const uint8_t> file, SWaveData& out);

// Small picture files written by the tests themselves (TGA with alpha, BMP without).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace imagefiles {

// ARGB pixels, rows top to bottom.
inline void WriteTga(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    // Writes an uncompressed true-colour header (type 2) with the width and height as
    // little-endian 16-bit values. Sizes above 65535 would be truncated.
    std::ofstream out(path, std::ios::binary);
    const uint8_t header[18] = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(w),
                                static_cast<uint8_t>(w >> 8),
                                static_cast<uint8_t>(h),
                                static_cast<uint8_t>(h >> 8),
                                32,
                                0x28};  // top-left origin, 8 alpha bits
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    // ARGB is stored as the bytes B, G, R, A. For example, 0xFF102030 is written as 30 20 10 FF.
    for (uint32_t p : argb) {
        const uint8_t bgra[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
        out.write(reinterpret_cast<const char*>(bgra), 4);
    }
}

// 24-bit BMP from ARGB pixels (alpha dropped).
inline void WriteBmp(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    // Each row is padded to a multiple of 4 bytes. For example, w=32 gives 96 bytes, and w=31
    // gives 93, padded to 96.
    const int rowBytes = (w * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes * h);
    // The header takes 54 bytes, a 14-byte file header and a 40-byte info header. It is
    // zero-filled, so every field not set below is 0, including compression.
    std::vector<uint8_t> file(54 + dataSize, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    // Pixel data starts at offset 54, and the info header size is 40.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height means bottom-up rows, which is why the loop below writes row y at h-1-y.
    put32(22, static_cast<uint32_t>(h));
    file[26] = 1;
    file[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = &file[54 + static_cast<size_t>((h - 1 - y) * rowBytes)];
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y * w + x)];
            row[x * 3] = static_cast<uint8_t>(p);
            row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    // The temporary stream is flushed and closed at the end of this statement. Write failures are
    // not checked.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// Returns w*h copies of one colour, with the product computed in int.
inline std::vector<uint32_t> Solid(int w, int h, uint32_t argb) {
    return std::vector<uint32_t>(static_cast<size_t>(w * h), argb);
}

}  // namespace imagefiles

// Checks of picture files before the 3D library decodes them.
//
// The library's TGA, PNG and JPEG loaders trust the sizes, counts and markers inside a file: a
// damaged or hostile picture makes them write past their buffers or allocate gigabytes. Every
// picture is checked here first, in one place per format; the library's other picture loaders
// (PCX, PSD, PPM, ...) are never given a file, as no asset uses them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The largest picture side any of our renderers takes; a renderer that reports no limit (the
// null and software drivers) gets this one.
inline constexpr uint32_t kMaxTextureSide = 16384;

enum class EPictureFormat {
    None,  // not a picture the 3D library would decode
    Tga,
    Png,
    Jpeg,
    Bmp,
    Unchecked,  // a picture format we do not check, and so refuse
};

// The formats the 3D library would try on a file: by the name's ending first, then by its
// content (as the library's own probes do). A file may match several.
std::vector<EPictureFormat> PictureFormatsOf(const std::string& name,
                                             std::span<const uint8_t> bytes);

// Each returns an empty string when the library may decode the file, else why not.
// `maxSide` bounds the width and the height.
std::string CheckTga(std::span<const uint8_t> bytes, uint32_t maxSide);
std::string CheckPng(std::span<const uint8_t> bytes, uint32_t maxSide);
// A file whose last scan is cut short gets an end marker appended, so that the decoder stops
// there instead of reading on past the buffer. A file whose layout passes is then decoded once
// in full: the library's loader leaks when the decoder gives up part-way.
std::string CheckJpeg(std::vector<uint8_t>& bytes, uint32_t maxSide);
// The layout part of CheckJpeg alone: markers, segments, sizes and the amended end.
std::string CheckJpegLayout(std::vector<uint8_t>& bytes, uint32_t maxSide);
// Uncompressed 16, 24 and 32-bit pictures only: the loader's run-length decoders and palette
// lookups trust the file.
std::string CheckBmp(std::span<const uint8_t> bytes, uint32_t maxSide);

// All checks that apply to a file the 3D library is about to read: an empty string when it may
// (the bytes possibly amended), else the reason. Files that are no picture pass unchanged.
std::string CheckPictureFile(const std::string& name, std::vector<uint8_t>& bytes,
                             uint32_t maxSide);

// The largest texture side of the current video device's renderer, at most kMaxTextureSide.
uint32_t MaxTextureSide();
// Lowers the limit below the renderer's (0 restores it): fuzzing keeps its runs small with it.
void SetTextureSideLimit(uint32_t side);

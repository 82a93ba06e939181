#include "engine/video/ImageChecks.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// After <cstdio>: the decoder's header uses FILE without including it.
#include <jpeglib.h>

#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

uint32_t g_SideLimit = 0;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::string LowerEnding(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) {
        return "";
    }
    std::string ending = name.substr(dot + 1);
    for (char& c : ending) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ending;
}

std::string SizeProblem(uint32_t width, uint32_t height, uint32_t maxSide) {
    if (width == 0 || height == 0) {
        return "the picture has no size";
    }
    if (width > maxSide || height > maxSide) {
        return "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
               ", larger than the renderer's largest texture (" + std::to_string(maxSide) + ")";
    }
    return "";
}

constexpr size_t kTgaHeader = 18;
constexpr char kTgaSignature[] = "TRUEVISION-XFILE.";
constexpr size_t kTgaFooter = 26;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool HasTgaFooter(std::span<const uint8_t> bytes) {
    if (bytes.size() < kTgaFooter) {
        return false;
    }
    // The library compares the footer's signature as a C string: the text and its terminator.
    return std::memcmp(bytes.data() + bytes.size() - kTgaFooter + 8, kTgaSignature,
                       sizeof kTgaSignature) == 0;
}

}  // namespace

std::vector<EPictureFormat> PictureFormatsOf(const std::string& name,
                                             std::span<const uint8_t> bytes) {
    std::vector<EPictureFormat> formats;
    const auto add = [&formats](EPictureFormat f) {
        if (std::find(formats.begin(), formats.end(), f) == formats.end()) {
            formats.push_back(f);
        }
    };
    const std::string ending = LowerEnding(name);
    if (ending == "tga") {
        add(EPictureFormat::Tga);
    } else if (ending == "png") {
        add(EPictureFormat::Png);
    } else if (ending == "jpg" || ending == "jpeg") {
        add(EPictureFormat::Jpeg);
    } else if (ending == "bmp") {
        add(EPictureFormat::Bmp);
    } else {
        static const char* const kUnchecked[] = {"pcx", "ppm",  "pgm", "pbm",  "psd",
                                                 "rgb", "rgba", "sgi", "int",  "inta",
                                                 "bw",  "lmp",  "wal", "wal2", "dds"};
        for (const char* other : kUnchecked) {
            if (ending == other) {
                add(EPictureFormat::Unchecked);
            }
        }
    }
    // What the library's loaders recognise by content when the ending did not give a picture.
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    if (n >= 8 && std::memcmp(p, kPngSignature, 8) == 0) {
        add(EPictureFormat::Png);
    }
    if ((n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) ||
        (n >= 10 && std::memcmp(p + 6, "JFIF", 4) == 0)) {
        add(EPictureFormat::Jpeg);
    }
    if (HasTgaFooter(bytes)) {
        add(EPictureFormat::Tga);
    }
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') {
        add(EPictureFormat::Bmp);
    }
    const bool pcx = n >= 1 && p[0] == 0x0A;
    const bool ppm = n >= 2 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6';
    const bool psd = n >= 4 && std::memcmp(p, "8BPS", 4) == 0;
    const bool rgb = n >= 2 && p[0] == 0x01 && p[1] == 0xDA;
    if (pcx || ppm || psd || rgb) {
        add(EPictureFormat::Unchecked);
    }
    return formats;
}

std::string CheckTga(std::span<const uint8_t> bytes, uint32_t maxSide) {
    if (bytes.size() < kTgaHeader) {
        return "the TGA header is cut short";
    }
    const uint8_t* h = bytes.data();
    const uint8_t idLength = h[0];
    const uint8_t mapType = h[1];
    const uint8_t imageType = h[2];
    const uint16_t mapLength = Le16(h + 5);
    const uint8_t mapEntryBits = h[7];
    const uint32_t width = Le16(h + 12);
    const uint32_t height = Le16(h + 14);
    const uint8_t depth = h[16];

    // The library decodes colour-mapped, true-colour and grey pictures, and run-length encoded
    // true-colour ones; everything else it refuses anyway.
    if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 10) {
        return "TGA image type " + std::to_string(imageType) + " is not supported";
    }
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        return "TGA pixel depth " + std::to_string(depth) + " is not supported";
    }
    if (mapType > 1) {
        return "TGA colour map type " + std::to_string(mapType) + " is not supported";
    }
    if (mapType == 1 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) {
        return "TGA colour map entries of " + std::to_string(mapEntryBits) +
               " bits are not supported";
    }
    // Eight-bit pixels other than grey are indices into the colour map.
    const bool indexed = depth == 8 && imageType != 3;
    if (indexed && (mapType != 1 || mapLength == 0)) {
        return "TGA colour-mapped picture without a colour map";
    }
    if (const std::string size = SizeProblem(width, height, maxSide); !size.empty()) {
        return size;
    }
    const size_t mapBytes = mapType == 1 ? static_cast<size_t>(mapEntryBits / 8) * mapLength : 0;
    size_t at = kTgaHeader + idLength + mapBytes;
    if (at > bytes.size()) {
        return "the TGA colour map is cut short";
    }
    const size_t pixelBytes = depth / 8u;
    const size_t pixels = static_cast<size_t>(width) * height;
    const auto indicesInMap = [&](size_t from, size_t count) {
        if (!indexed) {
            return true;
        }
        for (size_t i = 0; i < count; ++i) {
            if (bytes[from + i] >= mapLength) {
                return false;
            }
        }
        return true;
    };
    if (imageType != 10) {
        if (pixels * pixelBytes > bytes.size() - at) {
            return "the TGA pixels are cut short: " + std::to_string(width) + "x" +
                   std::to_string(height) + " at " + std::to_string(depth) +
                   " bits needs more than the file holds";
        }
        if (!indicesInMap(at, pixels)) {
            return "a TGA pixel names a colour beyond the colour map";
        }
        return "";
    }
    // Run-length packets, walked as the decoder will: they must fill the picture exactly.
    size_t filled = 0;
    while (filled < pixels) {
        if (at >= bytes.size()) {
            return "the TGA run-length packets are cut short";
        }
        const uint8_t packet = bytes[at++];
        const size_t count = (packet & 0x7F) + 1u;
        const size_t stored = packet < 128 ? count * pixelBytes : pixelBytes;
        if (stored > bytes.size() - at) {
            return "the TGA run-length packets are cut short";
        }
        if (!indicesInMap(at, stored)) {
            return "a TGA pixel names a colour beyond the colour map";
        }
        at += stored;
        filled += count;
        if (filled > pixels) {
            return "the TGA run-length packets add up to more than the picture";
        }
    }
    return "";
}

std::string CheckPng(std::span<const uint8_t> bytes, uint32_t maxSide) {
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (bytes.size() < 8 + 8 + 13 + 4 || std::memcmp(bytes.data(), kPngSignature, 8) != 0) {
        return "not a PNG file";
    }
    const uint8_t* ihdr = bytes.data() + 8;
    if (Be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
        return "the PNG file does not start with its header chunk";
    }
    const uint32_t width = Be32(ihdr + 8);
    const uint32_t height = Be32(ihdr + 12);
    // The library's picture size is a 32-bit count of bytes at four bytes a pixel.
    if (static_cast<uint64_t>(width) * height * 4u >= (uint64_t{1} << 31)) {
        return "the PNG picture of " + std::to_string(width) + "x" + std::to_string(height) +
               " is too large to decode";
    }
    return SizeProblem(width, height, maxSide);
}

std::string CheckJpegLayout(std::vector<uint8_t>& bytes, uint32_t maxSide) {
    const size_t n = bytes.size();
    if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return "not a JPEG file";
    }
    // The decoder is handed the whole file with no way to ask for more: any segment that runs
    // past the end, or a scan that does not end in a marker, makes it read beyond the buffer.
    bool sawFrame = false;
    size_t at = 2;
    for (;;) {
        if (at >= n || bytes[at] != 0xFF) {
            return at >= n ? "the JPEG file ends before its first scan"
                           : "the JPEG file is damaged: no marker where one belongs";
        }
        while (at < n && bytes[at] == 0xFF) {
            ++at;  // fill bytes
        }
        if (at >= n) {
            return "the JPEG file ends inside a marker";
        }
        const uint8_t marker = bytes[at++];
        if (marker == 0xD9) {
            return sawFrame ? "" : "the JPEG file has no frame header";
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a segment
        }
        if (marker == 0x00 || marker == 0xD8) {
            return "the JPEG file is damaged: unexpected marker";
        }
        if (n - at < 2) {
            return "the JPEG file ends inside a marker";
        }
        const size_t length = Be16(&bytes[at]);
        if (length < 2 || length > n - at) {
            return "a JPEG segment runs past the end of the file";
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) {
                return "the JPEG frame header is cut short";
            }
            const uint32_t height = Be16(&bytes[at + 3]);
            const uint32_t width = Be16(&bytes[at + 5]);
            const uint32_t components = bytes[at + 7];
            if (const std::string size = SizeProblem(width, height, maxSide); !size.empty()) {
                return size;
            }
            // The loader keeps a row's length in 16 bits, at three bytes a pixel (four for
            // CMYK pictures).
            if (width * std::max(3u, components) > 0xFFFFu) {
                return "the JPEG picture is too wide to decode: " + std::to_string(width) +
                       " pixels";
            }
            sawFrame = true;
        }
        at += length;
        if (marker != 0xDA) {
            continue;
        }
        if (!sawFrame) {
            return "the JPEG file has a scan before its frame header";
        }
        // Entropy-coded data runs to the next marker that is neither a stuffed byte nor a
        // restart marker.
        while (at < n) {
            if (bytes[at] != 0xFF) {
                ++at;
                continue;
            }
            if (at + 1 >= n) {
                break;
            }
            const uint8_t next = bytes[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
            } else if (next == 0xFF) {
                ++at;
            } else {
                break;
            }
        }
        if (at + 1 >= n) {
            // The file ends inside a scan: close it with an end marker.
            bytes.resize(at);
            bytes.push_back(0xFF);
            bytes.push_back(0xD9);
            return "";
        }
    }
}

namespace {

struct STrialErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void TrialErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<STrialErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (damaged entropy data, which the decoder pads over) are not failures.
void TrialMessage(j_common_ptr) {}

// Decodes the whole file, up to its end marker, with the settings of the 3D library's loader.
// That loader gives up without freeing its picture buffer (and may free its row table twice)
// when the decoder stops on a fatal error after the buffer was made, for instance on a broken
// segment after the scan: such a file must never reach it. Every allocation here lives in the
// decoder's own pools, which jpeg_destroy_decompress frees on both paths; no C++ object lives
// between setjmp and a jump.
std::string TrialDecodeJpeg(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct info{};
    STrialErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = TrialErrorExit;
    errors.manager.output_message = TrialMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return std::string("the JPEG file is damaged: ") + errors.message;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK) {
        info.out_color_space = JCS_CMYK;
        info.out_color_components = 4;
    } else {
        info.out_color_space = JCS_RGB;
        info.out_color_components = 3;
    }
    info.output_gamma = 2.2;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return "";
}

}  // namespace

std::string CheckJpeg(std::vector<uint8_t>& bytes, uint32_t maxSide) {
    if (std::string layout = CheckJpegLayout(bytes, maxSide); !layout.empty()) {
        return layout;
    }
    return TrialDecodeJpeg(bytes);
}

std::string CheckBmp(std::span<const uint8_t> bytes, uint32_t maxSide) {
    constexpr size_t kBmpHeader = 54;
    if (bytes.size() < kBmpHeader || bytes[0] != 'B' || bytes[1] != 'M') {
        return "not a BMP file";
    }
    const auto le32 = [&bytes](size_t at) {
        return static_cast<uint32_t>(Le16(&bytes[at])) |
               (static_cast<uint32_t>(Le16(&bytes[at + 2])) << 16);
    };
    const uint32_t dataOffset = le32(10);
    const uint32_t width = le32(18);
    const uint32_t height = le32(22);  // a top-down picture's negative height is refused too
    const uint32_t bits = Le16(&bytes[28]);
    const uint32_t compression = le32(30);
    uint32_t dataSize = le32(34);
    if (compression != 0) {
        return "compressed BMP pictures are not supported";
    }
    if (bits != 16 && bits != 24 && bits != 32) {
        return "BMP pictures of " + std::to_string(bits) + " bits are not supported";
    }
    if (const std::string size = SizeProblem(width, height, maxSide); !size.empty()) {
        return size;
    }
    if (dataOffset < kBmpHeader || dataOffset > bytes.size()) {
        return "the BMP pixel offset lies outside the file";
    }
    const size_t held = bytes.size() - dataOffset;
    if (dataSize > held) {
        return "the BMP pixels are cut short";
    }
    // The loader guesses a missing size from the file's, and rounds it up to whole words.
    if (dataSize == 0) {
        dataSize = static_cast<uint32_t>(held);
    }
    const uint64_t rounded = (static_cast<uint64_t>(dataSize) + 3) & ~uint64_t{3};
    const uint64_t row = ((static_cast<uint64_t>(width) * bits / 8) + 3) & ~uint64_t{3};
    if (row * height > rounded) {
        return "the BMP pixels are cut short";
    }
    return "";
}

std::string CheckPictureFile(const std::string& name, std::vector<uint8_t>& bytes,
                             uint32_t maxSide) {
    const std::vector<EPictureFormat> formats = PictureFormatsOf(name, bytes);
    for (EPictureFormat format : formats) {
        if (format == EPictureFormat::Unchecked) {
            return "not a TGA, PNG, JPEG or BMP picture";
        }
    }
    for (EPictureFormat format : formats) {
        std::string problem;
        switch (format) {
            case EPictureFormat::Tga:
                problem = CheckTga(bytes, maxSide);
                break;
            case EPictureFormat::Png:
                problem = CheckPng(bytes, maxSide);
                break;
            case EPictureFormat::Jpeg:
                problem = CheckJpeg(bytes, maxSide);
                break;
            case EPictureFormat::Bmp:
                problem = CheckBmp(bytes, maxSide);
                break;
            default:
                break;
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    return "";
}

uint32_t MaxTextureSide() {
    uint32_t side = kMaxTextureSide;
    if (irr::video::IVideoDriver* driver = RendererDriver()) {
        const irr::core::dimension2du most = driver->getMaxTextureSize();
        const uint32_t reported = std::min(most.Width, most.Height);
        if (reported > 0) {
            side = std::min(side, reported);
        }
    }
    if (g_SideLimit > 0) {
        side = std::min(side, g_SideLimit);
    }
    return side;
}

void SetTextureSideLimit(uint32_t side) {
    g_SideLimit = side;
}

// Checks of the pictures and models handed to the 3D library: small crafted files that show each
// fault, and the valid forms that must still pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/video/ImageChecks.h"
#include "engine/video/ModelChecks.h"
#include "support/MeshFixtures.h"
#include "support/TestSupport.h"

namespace {

// This is the texture side limit passed to the picture checks. Widths of 4097 exceed it.
constexpr uint32_t kSide = 4096;

// An 18-byte TGA header followed by `body`.
std::vector<uint8_t> Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t depth,
                         std::vector<uint8_t> body, uint8_t mapType = 0, uint16_t mapLength = 0) {
    // The header fields are: ID length 0, map type, image type, map start 0, map length
    // (little-endian), 24-bit map entries when a map is present, origin 0, width and height
    // (little-endian), depth, and descriptor 0.
    std::vector<uint8_t> tga = {0,
                                mapType,
                                type,
                                0,
                                0,
                                static_cast<uint8_t>(mapLength),
                                static_cast<uint8_t>(mapLength >> 8),
                                static_cast<uint8_t>(mapType != 0 ? 24 : 0),
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(height >> 8),
                                depth,
                                0};
    if (mapType != 0) {
        // The colour map follows the header as mapLength entries of 3 bytes, all 0x40, and comes
        // before the pixel data.
        tga.insert(tga.end(), static_cast<size_t>(mapLength) * 3, 0x40);
    }
    tga.insert(tga.end(), body.begin(), body.end());
    return tga;
}

TEST(TgaCheck, SizesCountsAndPacketsMustFitThePicture) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* problem;  // part of the reason; empty: accepted
    };
    // 2x2 pixels at 24 bits need 12 bytes, so 11 is short. A run packet 0x83 repeats one pixel 4
    // times and fills the picture exactly, while 0x84 gives 5. The raw packet 0x02 carries 3
    // pixels for a 2x1 picture. The run 0x81 gives 2 pixels and then the data ends.
    const Case cases[] = {
        {"2x2 true colour", Tga(2, 2, 2, 24, std::vector<uint8_t>(12, 9)), ""},
        {"pixels cut short", Tga(2, 2, 2, 24, std::vector<uint8_t>(11, 9)), "cut short"},
        // One run of four pixels fills 2x2; what follows the last packet is not read.
        {"run-length exact", Tga(10, 2, 2, 24, {0x83, 1, 2, 3}), ""},
        {"bytes after the last packet", Tga(10, 2, 2, 24, {0x83, 1, 2, 3, 0x00, 4, 5, 6}), ""},
        {"run-length past the picture", Tga(10, 2, 2, 24, {0x84, 1, 2, 3}),
         "add up to more than the picture"},
        {"raw packet past the picture",
         Tga(10, 2, 1, 32, {0x02, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}),
         "add up to more than the picture"},
        {"run-length cut short", Tga(10, 2, 2, 24, {0x81, 1, 2, 3}), "cut short"},
        {"wider than the largest texture", Tga(3, 4097, 1, 8, std::vector<uint8_t>(4097, 0)),
         "larger than the renderer's largest texture"},
        {"no size", Tga(2, 0, 5, 24, {}), "no size"},
        {"header cut short", std::vector<uint8_t>(17, 0), "header is cut short"},
        {"type 9 (colour-mapped run-length)", Tga(9, 1, 1, 8, {0}), "not supported"},
        {"15-bit pixels", Tga(2, 1, 1, 15, {0, 0}), "not supported"},
        {"8-bit colour without a map", Tga(1, 2, 1, 8, {0, 1}), "without a colour map"},
        {"8-bit colour beyond its map", Tga(1, 2, 1, 8, {0, 4}, 1, 4), "beyond the colour map"},
        {"8-bit colour within its map", Tga(1, 2, 1, 8, {0, 3}, 1, 4), ""},
        {"8-bit grey", Tga(3, 2, 1, 8, {0, 255}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = CheckTga(c.file, kSide);
        // An empty expected problem demands acceptance. Any other value only has to appear
        // somewhere in the returned reason.
        if (c.problem[0] == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
    // The bytes are the 8-byte signature, then the IHDR chunk length 13 and type, followed by the
    // width and height in big-endian order.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, ..., CRC
    return png;
}

TEST(PngCheck, SizeIsCheckedBeforeDecoding) {
    EXPECT_EQ(CheckPng(PngHeader(640, 480), kSide), "");
    // 65536 x 16385 x 4 wraps the library's 32-bit image size to 256 KiB.
    EXPECT_NE(CheckPng(PngHeader(65536, 16385), 70000).find("too large to decode"),
              std::string::npos);
    EXPECT_NE(CheckPng(PngHeader(4097, 2), kSide).find("largest texture"), std::string::npos);
    EXPECT_NE(CheckPng(PngHeader(0, 2), kSide).find("no size"), std::string::npos);
    auto noHeader = PngHeader(2, 2);
    // Byte 12 is the first letter of the chunk type, turning IHDR into XHDR.
    noHeader[12] = 'X';
    EXPECT_NE(CheckPng(noHeader, kSide), "");
}

// A minimal baseline JPEG skeleton: SOI, SOF0 (w x h, `components`), SOS, scan data, EOI.
std::vector<uint8_t> Jpeg(uint16_t width, uint16_t height, uint8_t components, bool end = true) {
    // The SOF0 length is 8 + 3 per component, so it is 17 for three. The precision is 8, and the
    // height comes before the width, both big-endian.
    std::vector<uint8_t> jpeg = {0xFF,
                                 0xD8,
                                 0xFF,
                                 0xC0,
                                 0,
                                 static_cast<uint8_t>(8 + 3 * components),
                                 8,
                                 static_cast<uint8_t>(height >> 8),
                                 static_cast<uint8_t>(height),
                                 static_cast<uint8_t>(width >> 8),
                                 static_cast<uint8_t>(width),
                                 components};
    for (uint8_t i = 0; i < components; ++i) {
        // Each component gets an id from 1 up, sampling 0x11 and table 0.
        jpeg.insert(jpeg.end(), {static_cast<uint8_t>(i + 1), 0x11, 0});
    }
    // A scan header of length 8 for one component. The scan data that follows holds a stuffed FF
    // 00 and a restart marker FF D0, which the layout walker must step over.
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
    jpeg.insert(jpeg.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});  // stuffed, restart
    if (end) {
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    }
    return jpeg;
}

TEST(JpegCheck, SegmentsAreWalkedAndACutScanIsClosed) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* problem;
    };
    // 8 bytes keep only 4 of the 17 bytes the frame header claims.
    auto segmentPastEnd = Jpeg(8, 8, 3);
    segmentPastEnd.resize(8);  // inside the frame header
    auto junk = Jpeg(8, 8, 3);
    // Byte 2 should be the 0xFF that starts the SOF0 marker.
    junk[2] = 0x00;
    // The width limit follows from the 65535 passed below: 21845 * 3 = 65535 passes, while 16384 *
    // 4 = 65536 is too wide.
    const Case cases[] = {
        {"whole", Jpeg(8, 8, 3), ""},
        {"21845 wide, three components", Jpeg(21845, 1, 3), ""},
        {"16384 wide, four components", Jpeg(16384, 1, 4), "too wide"},
        {"frame cut short", segmentPastEnd, "runs past the end"},
        {"no marker after the start", junk, "no marker"},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}, "not a JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.file;
        // The bytes are passed by non-const reference because the check may append to them, which
        // is what the cut-file loop tests.
        const std::string problem = CheckJpegLayout(bytes, 65535);
        if (c.problem[0] == '\0') {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(bytes, c.file) << "a whole file is left alone";
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
    // A file cut inside its scan (also right after a marker's 0xFF) gets an end marker.
    for (size_t cut : {size_t{1}, size_t{2}, size_t{3}}) {
        std::vector<uint8_t> bytes = Jpeg(8, 8, 3);
        bytes.resize(bytes.size() - cut);
        ASSERT_EQ(CheckJpegLayout(bytes, 65535), "") << cut;
        const std::vector<uint8_t> tail(bytes.end() - 2, bytes.end());
        EXPECT_EQ(tail, (std::vector<uint8_t>{0xFF, 0xD9})) << cut;
        EXPECT_NE(bytes[bytes.size() - 3], 0xFF) << cut;
    }
}

// Past its layout a file is decoded once in full: these layouts carry no tables, which the
// decoder refuses (the library's loader would give up on them as well).
TEST(JpegCheck, AWellLaidOutFileMustAlsoDecode) {
    std::vector<uint8_t> bytes = Jpeg(8, 8, 3);
    EXPECT_NE(CheckJpeg(bytes, 65535).find("the JPEG file is damaged: Quantization table"),
              std::string::npos);
    // This layout is rejected before decoding, so the reason is the width and not a missing table.
    std::vector<uint8_t> oversized = Jpeg(16384, 1, 4);
    EXPECT_NE(CheckJpeg(oversized, 65535).find("too wide"), std::string::npos)
        << "the layout is checked first";
}

TEST(PictureCheck, FormatsFollowTheNameAndTheContent) {
    // The file is named .dat but has PNG content. Its wrapped size is still caught, so the content
    // decides.
    std::vector<uint8_t> png = PngHeader(65536, 16385);
    // By content, whatever the name.
    EXPECT_NE(CheckPictureFile("picture.dat", png, kSide), "");
    // These bytes match none of the four formats, and the file is refused despite the .dat name.
    std::vector<uint8_t> pcx = {0x0A, 5, 1, 8, 0, 0, 0, 0};
    EXPECT_EQ(CheckPictureFile("skin.dat", pcx, kSide), "not a TGA, PNG, JPEG or BMP picture");
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // With an unknown extension and content that matches no known format, the file passes
    // untouched. An upper-case .PCX name is refused, and a .BMP or .TGA name demands that format.
    EXPECT_EQ(CheckPictureFile("notes.txt", text, kSide), "");
    EXPECT_EQ(CheckPictureFile("skin.PCX", text, kSide), "not a TGA, PNG, JPEG or BMP picture");
    EXPECT_EQ(CheckPictureFile("skin.BMP", text, kSide), "not a BMP file");
    EXPECT_NE(CheckPictureFile("skin.TGA", text, kSide), "");
}

// A 54-byte BMP header and `rows` rows of `width` pixels at `bits`, each padded to 4 bytes.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                         int rows) {
    // Each row is padded to 4 bytes. For example, 3 pixels at 24 bits are 9 bytes, padded to 12.
    const uint32_t row = (static_cast<uint32_t>(width) * bits / 8 + 3) & ~3u;
    std::vector<uint8_t> bmp(54, 0);
    const auto put = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Pixel data starts at offset 54, and the info header size is 40.
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = static_cast<uint8_t>(bits);
    put(30, compression);
    // The image size field matches the rows actually appended, so a short file can only come from
    // rows or from a patched field.
    put(34, row * static_cast<uint32_t>(rows));
    // Every pixel byte is 0x33.
    bmp.resize(bmp.size() + row * static_cast<size_t>(rows), 0x33);
    return bmp;
}

TEST(BmpCheck, OnlyWholeUncompressedTrueColourPictures) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* problem;
    };
    auto declaredTooMuch = Bmp(3, 2, 24, 0, 2);
    // Byte 37 is the high byte of the image size field at offset 34, so 0x7F declares at least
    // 0x7F000000 bytes.
    declaredTooMuch[37] = 0x7F;
    const Case cases[] = {
        {"3x2 at 24 bits", Bmp(3, 2, 24, 0, 2), ""},
        {"2x2 at 32 bits", Bmp(2, 2, 32, 0, 2), ""},
        {"a row short", Bmp(3, 2, 24, 0, 1), "cut short"},
        {"declared size beyond the file", declaredTooMuch, "cut short"},
        {"run-length encoded", Bmp(4, 4, 8, 1, 4), "compressed"},
        {"palette", Bmp(4, 4, 8, 0, 4), "8 bits are not supported"},
        {"top-down (negative height)", Bmp(3, -2, 24, 0, 2), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = CheckBmp(c.file, kSide);
        if (c.problem[0] == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

// The text is copied into a byte vector because CheckXModel takes, and may extend, a byte vector.
std::string Model(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return CheckXModel(bytes);
}

// Only the first occurrence is replaced. A missing pattern records a failure and returns the text
// unchanged, so a stale fixture cannot pass unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Opens depth nested Frame blocks and closes them all on one line. 32 levels are accepted and 33
// are not.
std::string Nested(int depth) {
    std::string text = "xof 0303txt 0032\n";
    for (int i = 0; i < depth; ++i) {
        text += "Frame f" + std::to_string(i) + " {\n";
    }
    return text + std::string(static_cast<size_t>(depth), '}') + "\n";
}

TEST(ModelCheck, CountsAndIndicesMustFitTheModel) {
    const std::string quad = testsupport::kQuadMesh;
    struct Case {
        const char* what;
        std::string text;
        const char* problem;
    };
    // A quad has vertices 0 to 3, so index 4 is one past the end. The texture-name cases count the
    // name inside the quotes: 1020 + 4 = 1024 bytes, and 1021 + 4 = 1025.
    const Case cases[] = {
        {"the valid quad", quad, ""},
        {"face index at the vertex count", Replace(quad, "3;0,2,3;;", "3;0,2,4;;"),
         "face index 4 with only 4 vertices"},
        {"material index at the material count", Replace(quad, "0,\n  0;;", "0,\n  1;;"),
         "material index 1"},
        {"material index beyond the materials given",
         Replace(quad, "  1;\n  2;\n  0,\n  0;;", "  2;\n  2;\n  0,\n  1;;"),
         "material index 1 with only 1 material"},
        {"fewer texture coordinates", Replace(quad, "  4;\n  0.0;1.0;,", "  3;\n  0.0;1.0;,"),
         "3 texture coordinates for 4 vertices"},
        {"vertex count beyond the file", Replace(quad, " 4;\n -1.0", " 99999999;\n -1.0"),
         "more than the file holds"},
        {"vertices running out", Replace(quad, " 4;\n -1.0", " 40;\n -1.0"), "numbers run out"},
        {"a face of two corners", Replace(quad, "3;0,1,2;,", "2;0,1;,"), "fewer than three"},
        {"a string without its end", Replace(quad, "\"skin.tga\";", "\"skin.tga"),
         "unfinished string"},
        {"skin weights",
         Replace(quad, " MeshMaterialList {", " SkinWeights { \"b\"; 0; }\n MeshMaterialList {"),
         "SkinWeights is not supported"},
        {"binary model", Replace(quad, "txt ", "bin "), "only DirectX text models"},
        {"shorter than a header", "xof 0303txt 00", "too short"},
        {"32 nested frames", Nested(32), ""},
        {"33 nested frames", Nested(33), "nested more than 32 deep"},
        {"a texture name of 1024 bytes",
         Replace(quad, "\"skin.tga\";", "\"" + std::string(1020, 's') + ".tga\";"), ""},
        {"a texture name of 1025 bytes",
         Replace(quad, "\"skin.tga\";", "\"" + std::string(1021, 's') + ".tga\";"),
         "a quoted string in a texture name longer than 1024 bytes"},
        {"a mesh name of 1024 bytes", Replace(quad, "Mesh Quad", "Mesh " + std::string(1024, 'q')),
         ""},
        {"a mesh name of 1025 bytes", Replace(quad, "Mesh Quad", "Mesh " + std::string(1025, 'q')),
         "a name longer than 1024 bytes"},
        {"an unfinished mesh", quad.substr(0, quad.size() - 3), "ends inside"},
        // The loader compares names up to a zero byte: this is still a mesh to check.
        {"a name followed by zero bytes",
         Replace(Replace(quad, "Mesh Quad", std::string("Mesh\0\0\0 Quad", 12)), "3;0,2,3;;",
                 "3;0,2,9;;"),
         "face index 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = Model(c.text);
        if (c.problem[0] == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

TEST(ModelCheck, AFileEndingInANumberGetsALineEnd) {
    // These are 20 bytes ending in the digit 7 with no newline. The check appends '\n', bringing
    // the size to 21.
    std::vector<uint8_t> bytes = {'x', 'o', 'f', ' ', '0', '3', '0',  '3', 't', 'x',
                                  't', ' ', '0', '0', '3', '2', '\n', '#', ' ', '7'};
    ASSERT_EQ(CheckXModel(bytes), "");
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_EQ(bytes.size(), 21u);
}

}  // namespace

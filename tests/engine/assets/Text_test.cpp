/*
 * Tests for CText, which measures and draws formatted text with either a TrueType font or a bitmap
 * font cut from a picture. Font specifications are split into a file and a family. The file may be
 * on disk or a member of the default archive, and a generic family is used when the file or family
 * cannot be used. Drawing targets a CNode2D picture or a raw RGBA buffer, with fitted-size and
 * in-box variants that shrink the text. The fixture opens a headless video device in virtual time
 * for each test and gives a scratch directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../video/ImageFiles.h"
#include "RarTestArchives.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/assets/Text.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "support/TestSupport.h"

namespace {

// A system font path; the tests that read it need this file to exist.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 320, 240, 32, false, 0, false,
                                         false, false));
    }
    void TearDown() override {
        g_VideoDevice.Close();
        EngineClock::UseRealTime();
    }
    testsupport::ScratchDir dir{"text"};
};

TEST_F(TextTest, FontSpecificationsSplitIntoFileAndFamily) {
    struct Case {
        const char* spec;
        const char* file;
        const char* face;
    };
    // Text after the last "::" is the family, so an archive path keeps its own "::". A spec with
    // no "::" has an empty family, and a null spec gives an empty file with the family "Arial".
    const Case cases[] = {
        {"Hobo BT.ttf::Hobo BT", "Hobo BT.ttf", "Hobo BT"},
        {"FONTS/X.TTF::Fam", "FONTS/X.TTF", "Fam"},
        {"plain.ttf", "plain.ttf", ""},
        {"data2.dpk::a.ttf::A", "data2.dpk::a.ttf", "A"},
        {nullptr, "", "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec != nullptr ? c.spec : "null");
        CText text;
        text.SetFont(c.spec, 20);
        EXPECT_EQ(text.mode, CText::kModeTrueType);
        EXPECT_TRUE(text.valid);
        EXPECT_EQ(text.colour, 0xFFFFFFFFu);
        EXPECT_EQ(text.FontFile(), c.file);
        EXPECT_EQ(text.FaceName(), c.face);
    }
}

TEST_F(TextTest, FamiliesComeFromTheFileOrTheGenericFamily) {
    std::filesystem::copy_file(kDejaVu, dir.File("Deja.ttf"));
    struct Case {
        std::string spec;
        bool fromFile;
    };
    // Only an existing file, with a family it holds or with no family at all, counts as using the
    // file. The other cases still measure a usable box.
    const Case cases[] = {
        {dir.File("Deja.ttf") + "::DejaVu Sans", true},
        {dir.File("Deja.ttf"), true},
        {dir.File("Deja.ttf") + "::No Such Family", false},
        {dir.File("Missing.ttf") + "::DejaVu Sans", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        CText text;
        text.SetFont(c.spec.c_str(), 24);
        EXPECT_EQ(text.UsesFontFile(), c.fromFile);
        const CText::Size size = text.Measure("Hello %d", 42);
        EXPECT_GT(size.width, 40);
        EXPECT_GT(size.height, 15);
    }
}

TEST_F(TextTest, BareFontNamesAreMembersOfTheDefaultArchive) {
    const std::string archive = dir.File("fonts.dpk");
    // The font is packed into an archive whose headers are encrypted, so it can be read only with
    // the password.
    ASSERT_TRUE(rartest::Pack(archive, {{"Deja Member.ttf", testsupport::ReadBytes(kDejaVu)}},
                              rartest::Kind::EncryptedHeaders, "font password"));
    // With a default archive and password set, a bare file name is looked up as a member of that
    // archive. Both are cleared at the end so later tests do not inherit them.
    SetDefaultArchive(archive.c_str());
    SetArchivePassword("font password");
    CText inArchive;
    inArchive.SetFont("Deja Member.ttf::DejaVu Sans", 24);
    EXPECT_TRUE(inArchive.UsesFontFile());
    CText missing;
    missing.SetFont("Not There.ttf::DejaVu Sans", 24);
    EXPECT_FALSE(missing.UsesFontFile());
    SetDefaultArchive(nullptr);
    SetArchivePassword(nullptr);
}

TEST_F(TextTest, ShadowAndOutlineGrowTheMeasuredBox) {
    CText text;
    text.SetFont(kDejaVu, 20);
    const CText::Size plain = text.Measure("Quiz");
    text.shadow = true;
    text.shadowX = -3;
    text.shadowY = 2;
    const CText::Size shadowed = text.Measure("Quiz");
    // Each axis grows by twice the offset's size: 3 across gives 6, and 2 down gives 4.
    EXPECT_EQ(shadowed.width - plain.width, 6);
    EXPECT_EQ(shadowed.height - plain.height, 4);
    text.shadow = false;
    text.outline = true;
    text.outlineX = text.outlineY = 5;  // drawn as 2
    const CText::Size outlined = text.Measure("Quiz");
    EXPECT_EQ(outlined.width - plain.width, 4);
    EXPECT_EQ(outlined.height - plain.height, 4);
}

TEST_F(TextTest, Latin1PoundSignIsDrawn) {
    CText text;
    text.SetFont(kDejaVu, 20);
    EXPECT_GT(text.Measure("\xA3").width, 5);
    // The byte before the number must add width to the formatted text.
    EXPECT_GT(text.Measure("\xA3%d.%02d", 1, 50).width, text.Measure("%d.%02d", 1, 50).width);
}

TEST_F(TextTest, DrawToNodeMakesAStraightAlphaPicture) {
    CText text;
    text.SetFont(kDejaVu, 32);
    text.colour = 0xFFFFFFFFu;
    CNode2D node;
    const SRect* drawn = text.DrawToNode(&node, "%s", "Win");
    ASSERT_NE(drawn, nullptr);
    // The node's picture is one pixel larger than the measured text on each axis.
    EXPECT_EQ(node.imageWidth, text.MeasuredWidth() + 1);
    EXPECT_EQ(node.imageHeight, text.MeasuredHeight() + 1);
    int32_t pitch = 0;
    const uint8_t* bits = node.LockPixels(&pitch);
    ASSERT_NE(bits, nullptr);
    int opaque = 0;
    int partial = 0;
    bool partialStaysWhite = true;
    for (int y = 0; y < node.imageHeight; ++y) {
        for (int x = 0; x < node.imageWidth; ++x) {
            const uint8_t* p = bits + y * pitch + 4 * x;
            if (p[3] == 255)
                ++opaque;
            if (p[3] > 0 && p[3] < 255) {
                ++partial;
                // Edge pixels keep the full colour: the alpha is not multiplied in.
                partialStaysWhite = partialStaysWhite && p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
            }
        }
    }
    // bits[3] is the alpha byte of the top-left pixel.
    EXPECT_EQ(bits[3], 0);  // corner stays transparent
    node.UnlockPixels();
    EXPECT_GT(opaque, 50);
    EXPECT_GT(partial, 10);
    EXPECT_TRUE(partialStaysWhite);

    CText empty;
    // A CText with no font set draws nothing, and neither does text that formats to an empty
    // string.
    EXPECT_EQ(empty.DrawToNode(&node, "x"), nullptr);
    EXPECT_EQ(text.DrawToNode(&node, "%s", ""), nullptr);
}

TEST_F(TextTest, FittedSizeSearch) {
    CText text;
    text.SetFont(kDejaVu, 10);
    const char* sample = "Category";
    // The expected size by the rule: the first even size at least 128 wide, kept when exactly
    // 128, else two below.
    int32_t expectedSize = 2;
    int32_t lastWidth = 0;
    // Even sizes from 2 to 254 are tried. For example, if size 30 measures 126 and size 32
    // measures 131, the expected size is 30. If size 32 measured exactly 128, it would be kept.
    for (int32_t s = 2; s < 256; s += 2) {
        text.size = s;
        lastWidth = text.Measure("%s", sample).width;
        expectedSize = s;
        if (lastWidth >= 128) {
            break;
        }
    }
    if (lastWidth > 128) {
        expectedSize -= 2;
    }
    text.size = 10;
    CNode2D node;
    ASSERT_NE(text.DrawToNodeFitted(&node, 128, -1, "%s", sample), nullptr);
    // The test expects the node width to be the width at the first size that reached 128, plus
    // one.
    EXPECT_EQ(node.imageWidth, lastWidth + 1);
    EXPECT_EQ(text.size, 10);  // restored
    text.size = expectedSize;
    const int32_t fittedWidth = text.Measure("%s", sample).width;
    EXPECT_LE(fittedWidth, 128);
    EXPECT_GT(fittedWidth, 100);
}

TEST_F(TextTest, DamagedFontFileShrinksWrappedTextIntoTheBox) {
    testsupport::WriteText(dir.File("broken.ttf"), "this is not a font");
    CText text;
    text.SetFont(dir.File("broken.ttf").c_str(), 40);
    text.colour = 0xFFFFFFFFu;
    CNode2D node;
    const SRect blank = {0, 0, 120, 60};
    // Loading with no file gives the node a blank 120 by 60 picture to draw into.
    ASSERT_TRUE(node.Load(nullptr, nullptr, &blank));
    const SRect box = {10, 10, 110, 50};
    const SRect* drawn = text.DrawInBox(&node, &box, "one two three four five six");
    ASSERT_NE(drawn, nullptr);
    // The damaged file falls back to another font, shrunk below the asked 40 but not below 2, so
    // the wrapped words fit the 100 by 40 box.
    EXPECT_LT(text.FallbackSize(), 40);
    EXPECT_GE(text.FallbackSize(), 2);
    int32_t pitch = 0;
    const uint8_t* bits = node.LockPixels(&pitch);
    ASSERT_NE(bits, nullptr);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) {
            // Only pixels with some alpha are counted, and every one must lie inside the box.
            if (bits[y * pitch + 4 * x + 3] == 0)
                continue;
            const bool in = x >= 10 && x < 110 && y >= 10 && y < 50;
            (in ? inside : outside) += 1;
        }
    }
    node.UnlockPixels();
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(text.size, 40);  // the object's own size is kept
}

TEST_F(TextTest, BitmapFontCutAndMeasured) {
    // Three characters in cells of 8 rows: ink 4, 6 and 2 columns wide.
    const int widths[3] = {4, 6, 2};
    // The picture is 8 wide and 24 tall: three 8-row cells, with ink on rows 1 to 6 of each cell,
    // starting at column 0.
    std::vector<uint32_t> picture(static_cast<size_t>(8 * 24), 0x00000000u);
    for (int c = 0; c < 3; ++c) {
        for (int y = c * 8 + 1; y < c * 8 + 7; ++y) {
            for (int x = 0; x < widths[c]; ++x)
                picture[static_cast<size_t>(y * 8 + x)] = 0xFFFF0000u;
        }
    }
    imagefiles::WriteTga(dir.File("font.tga"), 8, 24, picture);
    CText text;
    // The characters map to cells in order: '0' is 4 wide, '1' is 6 and '.' is 2.
    ASSERT_TRUE(text.SetBitmapFont(dir.File("font.tga").c_str(), nullptr, "01."));
    EXPECT_EQ(text.mode, CText::kModeBitmap);
    ASSERT_EQ(text.Glyphs().size(), 3u);
    // Glyph rectangles span the whole cell: the third starts at row 2 * 8 = 16, and the tallest is
    // the 8-row cell, not the 6 rows of ink.
    EXPECT_EQ(text.Glyphs()[1].rect.right, 6);
    EXPECT_EQ(text.Glyphs()[2].rect.top, 16);
    EXPECT_EQ(text.TallestGlyph(), 8);
    // Sum of advances + 1; a space advances half the last glyph's width.
    EXPECT_EQ(text.Measure("10.0").width, 6 + 4 + 2 + 4 + 1);
    // Here the space adds 1, half of the 2 columns of '.', the last glyph in the font.
    EXPECT_EQ(text.Measure("1 0").width, 6 + 1 + 4 + 1);
    text.spacing = 2;
    // Spacing follows each glyph, but the final one is taken off: 6 + 2 + 4 + 2 - 2 + 1 = 13.
    EXPECT_EQ(text.Measure("10").width, 6 + 2 + 4 + 2 - 2 + 1);

    std::vector<uint8_t> target(static_cast<size_t>(32 * 8 * 4), 0);
    // The buffer is 32 by 8 pixels at 4 bytes each with a 128-byte pitch. No box is given. The
    // pixel checked is at row 2, column 1, inside the ink of '1', which covers rows 1 to 6 and
    // columns 0 to 5.
    ASSERT_NE(text.Draw(target.data(), 32, 8, 32 * 4, nullptr, "1"), nullptr);
    EXPECT_EQ(target[(2 * 32 + 1) * 4 + 2], 0xFF);  // red ink copied
    EXPECT_EQ(target[(2 * 32 + 1) * 4 + 3], 0xFF);
    EXPECT_EQ(target[(2 * 32 + 7) * 4 + 3], 0x00);  // beyond the glyph
    // A missing picture makes SetBitmapFont fail and marks the text invalid.
    EXPECT_FALSE(text.SetBitmapFont(dir.File("none.tga").c_str(), nullptr, "01"));
    EXPECT_FALSE(text.valid);
}

TEST_F(TextTest, BitmapFontWithRectanglesWrapsInABox) {
    std::vector<uint32_t> picture = imagefiles::Solid(16, 8, 0xFF00FF00u);
    imagefiles::WriteTga(dir.File("digits.tga"), 16, 8, picture);
    // Explicit rectangles cut two 8 by 8 glyphs side by side from the solid picture.
    const SRect rects[2] = {{0, 0, 8, 8}, {8, 0, 16, 8}};
    CText text;
    ASSERT_TRUE(text.SetBitmapFont(dir.File("digits.tga").c_str(), nullptr, "ab", rects));
    std::vector<uint8_t> target(static_cast<size_t>(64 * 64 * 4), 0);
    const SRect box = {0, 0, 20, 64};
    // "ab" measures 8 + 8 + 1 = 17 and fits in 20, but "ab ab" does not, so each word goes on its
    // own line.
    const SRect* drawn = text.Draw(target.data(), 64, 64, 64 * 4, &box, "ab ab ab");
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->bottom, 24);  // three lines of 8
    EXPECT_LE(drawn->right, 20);
}

}  // namespace

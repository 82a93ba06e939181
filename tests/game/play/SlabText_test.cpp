// The slab's text layout with the game's question font (the installed "Arial") and its narrow face
// (Roboto Condensed, read from the Debian package the game's copy is packed from), measured and
// drawn into plain pixel buffers.
#include "game/play/SlabText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/Text.h"
#include "game/play/QuestionRound.h"

namespace {

struct SInk {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool any() const { return right >= 0; }
};

// Where the drawn pixels are in a buffer of width x height.
SInk FindInk(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    SInk ink;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
        }
    }
    return ink;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += all.empty() ? line : " " + line;
    }
    return all;
}

// Whether the words fit the rectangle at `size` when wrapped greedily (the layout's own rule,
// written out again here).
bool FitsAt(CText& font, const std::string& text, const SRect& rect) {
    const int32_t width = rect.right - rect.left - 2 * kSlabTextSideRoom;
    const int32_t lineHeight = font.Measure("Ag").height;
    std::vector<std::string> lines(1);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
        if (font.Measure("%s", joined.c_str()).width <= width) {
            lines.back() = joined;
        } else if (font.Measure("%s", word.c_str()).width <= width) {
            lines.push_back(word);
        } else {
            return false;
        }
    }
    return lineHeight * static_cast<int32_t>(lines.size()) <= rect.bottom - rect.top;
}

const char* const kNarrowFile =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf";

// A question that needs a size below the readable one in the question font, and reads at 18 or
// more in the narrow face.
const char* const kLongQuestion =
    "Which Michael Jackson album includes 'Billie Jean' and 'Beat It'?";

class SlabTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        font.SetFont(nullptr, 16);
        ASSERT_TRUE(SetSlabNarrowFace(kNarrowFile)) << "install fonts-roboto-unhinted";
        narrow.SetFont(kNarrowFile, 16);
    }
    void TearDown() override { SetSlabNarrowFace(kSlabNarrowFace); }
    // The face a layout was made for, at the layout's size ("Arial" takes points, the narrow
    // face's file pixels).
    CText& FaceAt(const SSlabTextLayout& layout, int32_t size) {
        if (!layout.narrow) {
            font.size = size;
            return font;
        }
        narrow.size = (size * 96 + 36) / 72;
        return narrow;
    }
    CText font;
    CText narrow;
};

}  // namespace

TEST_F(SlabTextTest, LargestSizeThatFitsWrappedOnWordsAndNeverOutside) {
    struct SCase {
        const char* name;
        const char* text;
        SRect rect;
        int32_t lines;  // expected line count; 0 = any
        bool narrow;    // set in the narrow face
    };
    const SCase cases[] = {
        {"short answer", "Paris", kAnswerTextRects[0], 1, false},
        {"long answer", "The Hound of the Baskervilles by Arthur Conan Doyle", kAnswerTextRects[0],
         0, false},
        {"question on two lines in the question font",
         "Which Shakespeare play do actors call 'the Scottish play'?", kQuestionTextRect, 2, false},
        {"long question in the narrow face", kLongQuestion, kQuestionTextRect, 2, true},
        {"longer question, narrow face below 18",
         "Which Swedish group won the 1974 Eurovision Song Contest with 'Waterloo'?",
         kQuestionTextRect, 2, true},
        {"large rectangle keeps the largest size", "Yes", {0, 0, 400, 200}, 1, false},
        {"latin-1 accents", "Andr\xE9 the Gi\xE0nt's caf\xE9 cr\xE8me", kAnswerTextRects[1], 0,
         false},
        {"latin-1 in the narrow face",
         "Which Belgian painted a pipe with 'Ceci n'est pas une pipe' \xE0 la Ren\xE9 Magritte?",
         kQuestionTextRect, 2, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SSlabTextLayout layout = LayOutSlabText(font, c.text, c.rect);
        EXPECT_TRUE(layout.fits);
        EXPECT_EQ(font.size, 16);                 // the font's own size is left as it was
        EXPECT_EQ(Joined(layout.lines), c.text);  // words kept whole and in order
        if (c.lines != 0) {
            EXPECT_EQ(static_cast<int32_t>(layout.lines.size()), c.lines);
        }
        EXPECT_EQ(layout.narrow, c.narrow);
        EXPECT_LE(layout.size, kSlabTextLargestSize);
        EXPECT_TRUE(FitsAt(FaceAt(layout, layout.size), c.text, c.rect));
        if (layout.size < kSlabTextLargestSize) {
            EXPECT_FALSE(FitsAt(FaceAt(layout, layout.size + 1), c.text, c.rect))
                << "shrunk too far";
        }
        if (layout.narrow) {
            // Only for a text the question font would show below the readable size, and at a
            // size it could not reach.
            font.size = kSlabTextReadableSize;
            EXPECT_FALSE(FitsAt(font, c.text, c.rect));
            font.size = layout.size;
            EXPECT_FALSE(FitsAt(font, c.text, c.rect));
        }
        font.size = 16;

        // Drawn with room around the rectangle: all the ink inside, centred across.
        const int32_t margin = 20;
        const int32_t width = c.rect.right + margin;
        const int32_t height = c.rect.bottom + margin;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        font.colour = 0xFFFF8000u;
        DrawSlabText(font, layout, c.rect, pixels.data(), width, height, width * 4, margin);
        font.colour = 0xFFFFFFFFu;
        EXPECT_EQ(font.size, 16);
        const SInk ink = FindInk(pixels, width, height);
        ASSERT_TRUE(ink.any());
        // In the font's colour, whichever face drew it.
        const auto solid = std::find_if(pixels.begin(), pixels.end() - 3, [&](const uint8_t& a) {
            return (&a - pixels.data()) % 4 == 3 && a == 255;
        });
        ASSERT_NE(solid, pixels.end() - 3);
        EXPECT_EQ(solid[-1], 0xFF);  // red
        EXPECT_EQ(solid[-2], 0x80);  // green
        EXPECT_EQ(solid[-3], 0x00);  // blue
        EXPECT_GE(ink.left, c.rect.left);
        EXPECT_GE(ink.top, c.rect.top);
        EXPECT_LE(ink.right, c.rect.right);
        EXPECT_LE(ink.bottom, c.rect.bottom);
        const int32_t leftRoom = ink.left - c.rect.left;
        const int32_t rightRoom = c.rect.right - ink.right;
        EXPECT_LE(std::abs(leftRoom - rightRoom), 4) << leftRoom << " " << rightRoom;
        if (layout.lines.size() == 1) {
            const int32_t topRoom = ink.top - c.rect.top;
            const int32_t bottomRoom = c.rect.bottom - ink.bottom;
            EXPECT_LE(std::abs(topRoom - bottomRoom), layout.lineHeight / 2);
        }
    }
}

TEST_F(SlabTextTest, TextThatCannotFitIsBrokenAndCutAtTheRectangle) {
    const std::string text =
        "Pneumonoultramicroscopicsilicovolcanoconiosispneumonoultramicroscopic and a great "
        "many more words than a small rectangle could ever hold at any size at all";
    const SRect rect = {30, 20, 130, 44};
    const SSlabTextLayout layout = LayOutSlabText(font, text, rect);
    EXPECT_FALSE(layout.fits);
    EXPECT_EQ(layout.size, kSlabTextSmallestSize);
    const int32_t width = 200;
    const int32_t height = 80;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    DrawSlabText(font, layout, rect, pixels.data(), width, height, width * 4);
    const SInk ink = FindInk(pixels, width, height);
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.left, rect.left);
    EXPECT_GE(ink.top, rect.top);
    EXPECT_LE(ink.right, rect.right);
    EXPECT_LE(ink.bottom, rect.bottom);
}

TEST_F(SlabTextTest, EmptyTextDrawsNothing) {
    const SSlabTextLayout layout = LayOutSlabText(font, "   ", kAnswerTextRects[2]);
    EXPECT_TRUE(layout.lines.empty());
    std::vector<uint8_t> pixels(512 * 512 * 4, 0);
    DrawSlabText(font, layout, kAnswerTextRects[2], pixels.data(), 512, 512, 512 * 4);
    EXPECT_FALSE(FindInk(pixels, 512, 512).any());
}

// Without its narrow face the layout keeps to the question font, shrinking below the readable
// size rather than failing; and the narrow face never replaces a text the font shows readably.
TEST_F(SlabTextTest, NarrowFaceOnlyWhenReadableAndPresent) {
    EXPECT_FALSE(SetSlabNarrowFace("no-such-face.ttf::No Such Face"));
    EXPECT_FALSE(SlabNarrowFaceAvailable());
    SSlabTextLayout layout = LayOutSlabText(font, kLongQuestion, kQuestionTextRect);
    EXPECT_TRUE(layout.fits);
    EXPECT_FALSE(layout.narrow);
    EXPECT_LT(layout.size, kSlabTextReadableSize);
    ASSERT_TRUE(SetSlabNarrowFace(kNarrowFile));
    EXPECT_GE(LayOutSlabText(font, kLongQuestion, kQuestionTextRect).size, kSlabTextReadableSize);
    EXPECT_FALSE(SetSlabNarrowFace(""));
    std::vector<uint8_t> pixels(512 * 512 * 4, 0);
    DrawSlabText(font, layout, kQuestionTextRect, pixels.data(), 512, 512, 512 * 4);
    EXPECT_TRUE(FindInk(pixels, 512, 512).any());

    // A layout made for the narrow face draws nothing once the face is gone: never a different
    // face at the narrow face's line breaks.
    ASSERT_TRUE(SetSlabNarrowFace(kNarrowFile));
    layout = LayOutSlabText(font, kLongQuestion, kQuestionTextRect);
    ASSERT_TRUE(layout.narrow);
    EXPECT_FALSE(SetSlabNarrowFace(nullptr));
    std::fill(pixels.begin(), pixels.end(), 0);
    DrawSlabText(font, layout, kQuestionTextRect, pixels.data(), 512, 512, 512 * 4);
    EXPECT_FALSE(FindInk(pixels, 512, 512).any());

    // Readable in the font at 18: kept in the font, though the narrow face would be larger.
    ASSERT_TRUE(SetSlabNarrowFace(kNarrowFile));
    const char* const readable = "Which actor played Blofeld in the 1967 Bond film?";
    layout = LayOutSlabText(font, readable, kQuestionTextRect);
    EXPECT_FALSE(layout.narrow);
    EXPECT_GE(layout.size, kSlabTextReadableSize);
}

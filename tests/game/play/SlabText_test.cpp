// The slab's text layout with the game's question font (the installed "Arial"), measured and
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
bool FitsAt(CText& font, const std::string& text, const SRect& rect, int32_t size) {
    font.size = size;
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

class SlabTextTest : public ::testing::Test {
protected:
    void SetUp() override { font.SetFont(nullptr, 16); }
    CText font;
};

}  // namespace

TEST_F(SlabTextTest, LargestSizeThatFitsWrappedOnWordsAndNeverOutside) {
    struct SCase {
        const char* name;
        const char* text;
        SRect rect;
        int32_t lines;  // expected line count; 0 = any
    };
    const SCase cases[] = {
        {"short answer", "Paris", kAnswerTextRects[0], 1},
        {"long answer", "The Hound of the Baskervilles by Arthur Conan Doyle", kAnswerTextRects[0],
         0},
        {"question on two lines",
         "Which Swedish group won the 1974 Eurovision Song Contest with 'Waterloo'?",
         kQuestionTextRect, 0},
        {"large rectangle keeps the largest size", "Yes", {0, 0, 400, 200}, 1},
        {"latin-1 accents", "Andr\xE9 the Gi\xE0nt's caf\xE9 cr\xE8me", kAnswerTextRects[1], 0},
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
        EXPECT_LE(layout.size, kSlabTextLargestSize);
        EXPECT_TRUE(FitsAt(font, c.text, c.rect, layout.size));
        if (layout.size < kSlabTextLargestSize) {
            EXPECT_FALSE(FitsAt(font, c.text, c.rect, layout.size + 1)) << "shrunk too far";
        }
        font.size = 16;

        // Drawn with room around the rectangle: all the ink inside, centred across.
        const int32_t margin = 20;
        const int32_t width = c.rect.right + margin;
        const int32_t height = c.rect.bottom + margin;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        DrawSlabText(font, layout, c.rect, pixels.data(), width, height, width * 4, margin);
        const SInk ink = FindInk(pixels, width, height);
        ASSERT_TRUE(ink.any());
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

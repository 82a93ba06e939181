#include "Layout.h"

#include <algorithm>

#include "engine/assets/Text.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRound.h"
#include "game/play/SlabText.h"

namespace qlayout {

namespace {

// Ink is looked for this far around the rectangle.
constexpr int32_t kMargin = 12;

// Draws the laid-out text with room around its rectangle and reports ink outside it.
bool InkOutside(CText& font, const SSlabTextLayout& layout, const SRect& rect) {
    const int32_t width = rect.right - rect.left + 2 * kMargin;
    const int32_t height = rect.bottom - rect.top + 2 * kMargin;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    const SRect placed = {kMargin, kMargin, kMargin + rect.right - rect.left,
                          kMargin + rect.bottom - rect.top};
    DrawSlabText(font, layout, placed, pixels.data(), width, height, width * 4, kMargin);
    for (int32_t y = 0; y < height; ++y) {
        const bool rowInside = y >= placed.top && y < placed.bottom;
        for (int32_t x = 0; x < width; ++x) {
            if (rowInside && x >= placed.left && x < placed.right) {
                x = placed.right - 1;
                continue;
            }
            if (pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4u + 3u] != 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

LayoutReport CheckLayout(QuestionBank& bank) {
    CText font;
    // The game's question font ("QuestionFont": the installed "Arial"), drawn white.
    font.SetFont(nullptr, kSlabTextLargestSize);
    LayoutReport report;
    report.smallestSize = kSlabTextLargestSize + 1;
    const auto check = [&](const std::string& where, const std::string& text, const SRect& rect) {
        const SSlabTextLayout layout = LayOutSlabText(font, text, rect);
        TextReport line{where, text, layout.size, layout.fits, false, layout.narrow};
        report.narrow += layout.narrow ? 1 : 0;
        if (layout.fits) {
            line.outside = InkOutside(font, layout, rect);
            line.fits = !line.outside;
        }
        ++report.texts;
        if (layout.size < report.smallestSize) {
            report.smallestSize = layout.size;
            report.smallestWhere = where;
        }
        if (!line.fits || line.size < kSmallestReadableSize) {
            report.listed.push_back(line);
        }
    };
    for (int32_t g = 0; g < bank.GroupCount(); ++g) {
        const std::string group = bank.GroupName(g);
        for (int32_t q = 0; q < bank.GroupQuestionCount(g); ++q) {
            bank.SelectAt(g, q);
            const std::string where = group + " #" + std::to_string(q);
            for (int32_t f = 0; f < bank.FieldCount(); ++f) {
                // A text ends at a NUL byte, as the game reads it.
                const std::string text = bank.Field(f);
                if (f == 0) {
                    check(where + " question", text, kQuestionTextRect);
                } else {
                    check(where + " answer " + std::to_string(f), text, kAnswerTextRects[0]);
                }
            }
        }
    }
    if (report.texts == 0) {
        report.smallestSize = 0;
    }
    return report;
}

}  // namespace qlayout

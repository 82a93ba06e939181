/*
 * Lays out every question-bank text with the game's slab layout and drawing code, and draws
 * pictures of the questions worth a look. CheckLayout selects each question of each group in turn,
 * reads its fields and hands each text to a check lambda. The lambda calls LayOutSlabText, then,
 * when the layout claims to fit, InkOutside to confirm that no drawn pixel lands outside the
 * rectangle. Results accumulate in the LayoutReport. A question whose check returns true is drawn
 * by WritePicture into a file named with FileNamePart.
 */
#include "Layout.h"

#include <algorithm>
#include <cctype>
#include <fstream>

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
    // The scratch image is the rectangle plus kMargin on every side: a 300×100 rectangle gives
    // 324×124 pixels, so ink that strays up to 12 pixels out is caught.
    const int32_t width = rect.right - rect.left + 2 * kMargin;
    const int32_t height = rect.bottom - rect.top + 2 * kMargin;
    // Every byte starts at zero, so any nonzero alpha after drawing is ink.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    const SRect placed = {kMargin, kMargin, kMargin + rect.right - rect.left,
                          kMargin + rect.bottom - rect.top};
    DrawSlabText(font, layout, placed, pixels.data(), width, height, width * 4, kMargin);
    for (int32_t y = 0; y < height; ++y) {
        const bool rowInside = y >= placed.top && y < placed.bottom;
        for (int32_t x = 0; x < width; ++x) {
            if (rowInside && x >= placed.left && x < placed.right) {
                // Jumps to the rectangle's last column so that the loop's ++x resumes just right
                // of it; pixels inside the rectangle are meant to hold ink and are never
                // inspected.
                x = placed.right - 1;
                continue;
            }
            // Byte 3 of each 4-byte pixel is tested, the byte this file treats as alpha.
            if (pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4u + 3u] != 0) {
                return true;
            }
        }
    }
    return false;
}

// The slab's texts of one question, drawn as the game draws them, written as a binary PPM.
bool WritePicture(CText& font, const std::string& path, const std::vector<std::string>& texts) {
    constexpr int32_t kWidth = kSlabPictureSize;
    constexpr int32_t kHeight = 410;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The panel's deep purple, opaque (B, G, R, A).
        pixels[i] = 0x4F;
        pixels[i + 1] = 0x18;
        pixels[i + 2] = 0x24;
        pixels[i + 3] = 0xFF;
    }
    // Field 0 is the question and uses kQuestionTextRect; field f from 1 up uses answer rectangle
    // f-1, and the bound stops at fields that have no rectangle.
    for (size_t f = 0; f < texts.size() && f <= kAnswerTextRects.size(); ++f) {
        const SRect& rect = f == 0 ? kQuestionTextRect : kAnswerTextRects[f - 1];
        // The rectangle's edge, a little lighter, to see how close the text comes.
        for (int32_t x = rect.left - 1; x <= rect.right; ++x) {
            for (const int32_t y : {rect.top - 1, rect.bottom}) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4u];
                p[0] = 0x90;
                p[1] = 0x60;
                p[2] = 0x70;
            }
        }
        for (int32_t y = rect.top - 1; y <= rect.bottom; ++y) {
            for (const int32_t x : {rect.left - 1, rect.right}) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4u];
                p[0] = 0x90;
                p[1] = 0x60;
                p[2] = 0x70;
            }
        }
        const SSlabTextLayout layout = LayOutSlabText(font, texts[f], rect);
        DrawSlabText(font, layout, rect, pixels.data(), kWidth, kHeight, kWidth * 4);
    }
    // Binary PPM expects RGB triples after a text header, so each BGRA pixel is written in reverse
    // byte order with alpha dropped.
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ppm.push_back(static_cast<char>(pixels[i + 2]));
        ppm.push_back(static_cast<char>(pixels[i + 1]));
        ppm.push_back(static_cast<char>(pixels[i]));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(ppm.data(), static_cast<std::streamsize>(ppm.size()));
    // The stream's state after flush reports whether both opening the file and writing it
    // succeeded.
    return static_cast<bool>(out.flush());
}

// A group name as part of a file name: its letters and digits, each run of anything else one
// '-' ("[Food & Drink][2]" gives "Food-Drink-2").
std::string FileNamePart(const std::string& name) {
    // Leading separators are dropped because nothing is pushed while out is empty, and a trailing
    // '-' is cut after the loop, so no dash remains at either end.
    std::string out;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            out.push_back(c);
        } else if (!out.empty() && out.back() != '-') {
            out.push_back('-');
        }
    }
    while (!out.empty() && out.back() == '-') {
        out.pop_back();
    }
    return out;
}

}  // namespace

bool CheckLayout(QuestionBank& bank, LayoutReport& report, const std::string& pictures) {
    CText font;
    // The game's question font ("QuestionFont": the installed "Arial"), drawn white.
    font.SetFont(nullptr, kSlabTextLargestSize);
    font.colour = kAnswerTextColour;
    report = LayoutReport{};
    bool written = true;
    // Starts above any size a layout can report, so the first text checked always becomes the
    // smallest; a bank with no texts has this reset to 0 at the end.
    report.smallestSize = kSlabTextLargestSize + 1;
    const auto check = [&](const std::string& where, const std::string& text,
                           const SRect& rect) -> bool {
        const SSlabTextLayout layout = LayOutSlabText(font, text, rect);
        // fits starts as the layout's own verdict, and outside stays false unless the ink test
        // below runs and finds ink.
        TextReport line{where, text, layout.size, layout.fits, false, layout.narrow};
        report.narrow += layout.narrow ? 1 : 0;
        if (layout.fits) {
            // The ink test runs only on layouts that claim to fit, because a cut text is already
            // marked as not fitting.
            line.outside = InkOutside(font, layout, rect);
            line.fits = !line.outside;
        }
        ++report.texts;
        if (layout.size < report.smallestSize) {
            report.smallestSize = layout.size;
            report.smallestWhere = where;
        }
        // Texts that are listed and texts set in the narrow face both return true, which asks for
        // the question's picture; narrow texts are counted but not listed.
        if (!line.fits || line.size < kSmallestReadableSize) {
            report.listed.push_back(line);
            return true;
        }
        return layout.narrow;
    };
    for (int32_t g = 0; g < bank.GroupCount(); ++g) {
        const std::string group = bank.GroupName(g);
        for (int32_t q = 0; q < bank.GroupQuestionCount(g); ++q) {
            // SelectAt makes FieldCount and Field read this question, so it must come before the
            // field loop.
            bank.SelectAt(g, q);
            const std::string where = group + " #" + std::to_string(q);
            bool shown = false;
            std::vector<std::string> texts;
            for (int32_t f = 0; f < bank.FieldCount(); ++f) {
                // A text ends at a NUL byte, as the game reads it.
                const std::string text = bank.Field(f);
                texts.push_back(text);
                if (f == 0) {
                    shown |= check(where + " question", text, kQuestionTextRect);
                } else {
                    // Every answer is checked in the first answer rectangle, whichever slot it
                    // would appear in.
                    shown |=
                        check(where + " answer " + std::to_string(f), text, kAnswerTextRects[0]);
                }
            }
            if (shown && !pictures.empty()) {
                const std::string path =
                    pictures + "/" + FileNamePart(group) + "-" + std::to_string(q) + ".ppm";
                // WritePicture is called first so that one failed write does not stop later
                // pictures; written only remembers that some write failed.
                written = WritePicture(font, path, texts) && written;
            }
        }
    }
    if (report.texts == 0) {
        report.smallestSize = 0;
    }
    return written;
}

}  // namespace qlayout

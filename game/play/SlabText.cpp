#include "game/play/SlabText.h"

#include <algorithm>

#include "engine/assets/Text.h"
#include "engine/video/Node2D.h"

namespace {

// Words separated by blanks; a text of blanks alone has no words.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

int32_t LineWidth(CText& font, const std::string& line) {
    return line.empty() ? 0 : font.Measure("%s", line.c_str()).width;
}

// Breaks a word that is wider than the line into pieces that fit (at least one character each).
std::vector<std::string> BreakWord(CText& font, const std::string& word, int32_t width) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : word) {
        std::string longer = piece + c;
        if (!piece.empty() && LineWidth(font, longer) > width) {
            pieces.push_back(piece);
            longer = std::string(1, c);
        }
        piece = longer;
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

// Greedy wrap at the font's current size. False when some word alone is wider than the line
// (unless `breakWords`, which then splits it) or the lines need more than `maxLines`.
bool Wrap(CText& font, const std::vector<std::string>& words, int32_t width, size_t maxLines,
          bool breakWords, std::vector<std::string>& lines) {
    lines.clear();
    std::string line;
    for (const std::string& word : words) {
        const std::string joined = line.empty() ? word : line + " " + word;
        if (LineWidth(font, joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
        if (LineWidth(font, word) <= width) {
            line = word;
        } else if (breakWords) {
            std::vector<std::string> pieces = BreakWord(font, word, width);
            line = pieces.back();
            pieces.pop_back();
            lines.insert(lines.end(), pieces.begin(), pieces.end());
        } else {
            return false;
        }
        if (lines.size() >= maxLines && !breakWords) {
            return false;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines.size() <= maxLines || breakWords;
}

}  // namespace

SSlabTextLayout LayOutSlabText(CText& font, const std::string& text, const SRect& rect) {
    SSlabTextLayout layout;
    const int32_t savedSize = font.size;
    const std::vector<std::string> words = SplitWords(text);
    const int32_t width = rect.right - rect.left - 2 * kSlabTextSideRoom;
    const int32_t height = rect.bottom - rect.top;
    std::string all;
    for (const std::string& word : words) {
        all += all.empty() ? word : " " + word;
    }
    for (int32_t size = kSlabTextLargestSize; size >= kSlabTextSmallestSize; --size) {
        font.size = size;
        const CText::Size line = font.Measure("Ag");
        if (line.height <= 0 || line.height > height) {
            continue;
        }
        const size_t maxLines = static_cast<size_t>(height / line.height);
        layout.size = size;
        layout.lineHeight = line.height;
        if (words.empty()) {
            layout.lines.clear();
            layout.fits = true;
            break;
        }
        // Most answers fit on one line; and text too wide for every line together cannot be
        // wrapped into them, so those sizes are passed over without wrapping.
        const int32_t total = LineWidth(font, all);
        if (total <= width) {
            layout.lines = {all};
            layout.fits = true;
            break;
        }
        if (maxLines < 2 || static_cast<int64_t>(total) > static_cast<int64_t>(maxLines) * width) {
            continue;
        }
        if (Wrap(font, words, width, maxLines, false, layout.lines)) {
            layout.fits = true;
            break;
        }
    }
    if (!layout.fits) {
        // Nothing fits: the smallest size, long words broken, the rest cut at the bottom.
        font.size = kSlabTextSmallestSize;
        layout.size = kSlabTextSmallestSize;
        layout.lineHeight = std::max(1, font.Measure("Ag").height);
        Wrap(font, words, std::max(1, width), SIZE_MAX, true, layout.lines);
    }
    font.size = savedSize;
    return layout;
}

void DrawSlabText(CText& font, const SSlabTextLayout& layout, const SRect& rect, uint8_t* pixels,
                  int32_t width, int32_t height, int32_t pitch, int32_t clipMargin) {
    if (layout.lines.empty() || pixels == nullptr) {
        return;
    }
    // Only the window of the rectangle (and margin) is handed to the font: its drawing converts
    // every pixel it is given, and the slab's picture is much larger than one text.
    const SRect window = {std::max(0, rect.left - clipMargin), std::max(0, rect.top - clipMargin),
                          std::min(width, rect.right + clipMargin),
                          std::min(height, rect.bottom + clipMargin)};
    if (window.right <= window.left || window.bottom <= window.top) {
        return;
    }
    std::string joined;
    for (const std::string& line : layout.lines) {
        joined += joined.empty() ? line : "\n" + line;
    }
    const int32_t block = layout.lineHeight * static_cast<int32_t>(layout.lines.size());
    // Centred vertically; a block taller than the rectangle (a cut text) starts at its top.
    const int32_t top = rect.top + std::max(0, (rect.bottom - rect.top - block) / 2);
    // The box is the rectangle's width, so each line centres within the rectangle; it runs to the
    // window's bottom, and the font clips to the box.
    const SRect box = {rect.left - window.left, top - window.top, rect.right - window.left,
                       window.bottom - window.top};
    // The same widening on both sides (as far as the pixels reach), so the centre stays.
    const int32_t side = std::min(rect.left - window.left, window.right - rect.right);
    const SRect clipped = {box.left - side, box.top, box.right + side, box.bottom};
    const int32_t savedSize = font.size;
    const int32_t savedAlignment = font.alignment;
    font.size = layout.size;
    font.alignment = CText::kCentre;
    uint8_t* origin = pixels + static_cast<size_t>(window.top) * static_cast<size_t>(pitch) +
                      4u * static_cast<size_t>(window.left);
    if (clipMargin == 0) {
        font.Draw(origin, window.right - window.left, window.bottom - window.top, pitch, &box, "%s",
                  joined.c_str());
    } else {
        // Centred within the rectangle, but the ink may run into the margin.
        font.Draw(origin, window.right - window.left, window.bottom - window.top, pitch, &clipped,
                  "%s", joined.c_str());
    }
    font.size = savedSize;
    font.alignment = savedAlignment;
}

bool DrawSlabTextOnNode(CText& font, CNode2D* node, const std::string& text, const SRect& rect,
                        SSlabTextLayout* layout) {
    if (node == nullptr || !node->HasPicture()) {
        return false;
    }
    const SSlabTextLayout laid = LayOutSlabText(font, text, rect);
    if (layout != nullptr) {
        *layout = laid;
    }
    int32_t pitch = 0;
    uint8_t* pixels = node->LockPixels(&pitch);
    if (pixels == nullptr) {
        return false;
    }
    DrawSlabText(font, laid, rect, pixels, node->imageWidth, node->imageHeight, pitch);
    node->UnlockPixels();
    return true;
}

#include "game/play/SlabText.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/assets/ArchivePaths.h"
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

// The largest size from 32 down at which the words fit the rectangle in `face`; `pixels` turns a
// size into the face's own unit. Not fitting above `floor` gives a layout with `fits` false.
SSlabTextLayout FitWords(CText& face, const std::vector<std::string>& words, const SRect& rect,
                         int32_t floor, const std::function<int32_t(int32_t)>& unit) {
    SSlabTextLayout layout;
    const int32_t width = rect.right - rect.left - 2 * kSlabTextSideRoom;
    const int32_t height = rect.bottom - rect.top;
    std::string all;
    for (const std::string& word : words) {
        all += all.empty() ? word : " " + word;
    }
    for (int32_t size = kSlabTextLargestSize; size >= floor; --size) {
        face.size = unit(size);
        const CText::Size line = face.Measure("Ag");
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
        const int32_t total = LineWidth(face, all);
        if (total <= width) {
            layout.lines = {all};
            layout.fits = true;
            break;
        }
        if (maxLines < 2 || static_cast<int64_t>(total) > static_cast<int64_t>(maxLines) * width) {
            continue;
        }
        if (Wrap(face, words, width, maxLines, false, layout.lines)) {
            layout.fits = true;
            break;
        }
    }
    return layout;
}

// The narrow face, opened on first use and again whenever the default archive it is read from
// has changed (a check made before the game's archives were set must not stick).
struct SNarrowFace {
    std::string specification = kSlabNarrowFace;
    std::unique_ptr<CText> face;
    bool checked = false;
    std::string checkedArchive;
};

SNarrowFace& Narrow() {
    static SNarrowFace narrow;
    return narrow;
}

CText* NarrowFace() {
    SNarrowFace& narrow = Narrow();
    if (narrow.specification.empty()) {
        return nullptr;
    }
    const char* archive = GetDefaultArchive();
    if (!narrow.checked || narrow.checkedArchive != archive) {
        narrow.checked = true;
        narrow.checkedArchive = archive;
        narrow.face = std::make_unique<CText>();
        narrow.face->SetFont(narrow.specification.c_str(), kSlabTextLargestSize);
        // A face that cannot be read would be drawn in the generic family instead: not used.
        if (!narrow.face->UsesFontFile()) {
            narrow.face.reset();
        }
    }
    return narrow.face.get();
}

// The font's size in pixels: the installed "Arial" takes points, a font file pixels.
std::function<int32_t(int32_t)> EmPixels(CText& font) {
    if (font.UsesFontFile()) {
        return [](int32_t size) { return size; };
    }
    return [](int32_t size) { return (size * 96 + 36) / 72; };
}

}  // namespace

bool SetSlabNarrowFace(const char* specification) {
    SNarrowFace& narrow = Narrow();
    narrow.specification = specification != nullptr ? specification : "";
    narrow.checked = false;
    narrow.face.reset();
    return NarrowFace() != nullptr;
}

bool SlabNarrowFaceAvailable() {
    return NarrowFace() != nullptr;
}

SSlabTextLayout LayOutSlabText(CText& font, const std::string& text, const SRect& rect) {
    const int32_t savedSize = font.size;
    const std::vector<std::string> words = SplitWords(text);
    const auto same = [](int32_t size) { return size; };
    SSlabTextLayout layout = FitWords(font, words, rect, kSlabTextSmallestSize, same);
    if (!layout.fits || layout.size < kSlabTextReadableSize) {
        if (CText* narrow = NarrowFace()) {
            // Only sizes above the one the font reached are worth trying.
            const int32_t floor = layout.fits ? layout.size + 1 : kSlabTextSmallestSize;
            const int32_t narrowSaved = narrow->size;
            SSlabTextLayout narrowed = FitWords(*narrow, words, rect, floor, EmPixels(font));
            narrow->size = narrowSaved;
            if (narrowed.fits) {
                narrowed.narrow = true;
                layout = std::move(narrowed);
            }
        }
    }
    if (!layout.fits) {
        // Nothing fits: the smallest size, long words broken, the rest cut at the bottom.
        font.size = kSlabTextSmallestSize;
        layout.size = kSlabTextSmallestSize;
        layout.lineHeight = std::max(1, font.Measure("Ag").height);
        const int32_t width = rect.right - rect.left - 2 * kSlabTextSideRoom;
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
    CText* narrow = layout.narrow ? NarrowFace() : nullptr;
    if (layout.narrow && narrow == nullptr) {
        return;  // laid out for a face that has gone since
    }
    CText& face = narrow != nullptr ? *narrow : font;
    const int32_t savedSize = face.size;
    const int32_t savedAlignment = face.alignment;
    face.size = narrow != nullptr ? EmPixels(font)(layout.size) : layout.size;
    face.alignment = CText::kCentre;
    if (narrow != nullptr) {
        // Drawn as the font would draw it.
        narrow->colour = font.colour;
        narrow->style = font.style;
        narrow->smooth = font.smooth;
        narrow->alphaOutput = font.alphaOutput;
    }
    uint8_t* origin = pixels + static_cast<size_t>(window.top) * static_cast<size_t>(pitch) +
                      4u * static_cast<size_t>(window.left);
    if (clipMargin == 0) {
        face.Draw(origin, window.right - window.left, window.bottom - window.top, pitch, &box, "%s",
                  joined.c_str());
    } else {
        // Centred within the rectangle, but the ink may run into the margin.
        face.Draw(origin, window.right - window.left, window.bottom - window.top, pitch, &clipped,
                  "%s", joined.c_str());
    }
    face.size = savedSize;
    face.alignment = savedAlignment;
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

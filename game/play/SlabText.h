// Text on the question slab: the question and each answer inside its own rectangle, wrapped on
// word boundaries, each line centred, the block centred vertically, at the largest font size from
// 32 down that fits. The game draws with it and `questiondb layout` checks the whole question set
// with it, so both see the same lines at the same size.
//
// Sizes are the font object's own unit (CText::size). Nothing is ever drawn outside the
// rectangle: a text that does not fit even at the smallest size is laid out at that size with its
// longest words broken, and cut at the rectangle's edge.
//
// A text that the font could show only below the readable size is laid out again in a narrower
// face of the same em height (a condensed sans shipped with the game); whichever face shows it
// larger is used. Its sizes are still given in the font object's unit, so a size means the same
// height of letters in both faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Eng.h"

class CNode2D;
class CText;

inline constexpr int32_t kSlabTextLargestSize = 32;
inline constexpr int32_t kSlabTextSmallestSize = 8;
// Below this size a text is too small to read on the cabinet; from here down the narrow face is
// tried.
inline constexpr int32_t kSlabTextReadableSize = 18;
// The narrow face: a member of the game's default archive (a font file also works).
inline constexpr const char* kSlabNarrowFace = "RobotoCondensed-Regular.ttf::Roboto Condensed";
// Room kept free at the left and right of every line: a glyph's ink may reach a little past its
// advance (italic overhangs, some final letters), and it must still stay inside the rectangle.
inline constexpr int32_t kSlabTextSideRoom = 2;

struct SSlabTextLayout {
    int32_t size = 0;        // font size the lines were measured at
    int32_t lineHeight = 0;  // pixels from one line to the next
    std::vector<std::string> lines;
    bool fits = false;    // false: cut (not even the smallest size holds it)
    bool narrow = false;  // drawn in the narrow face
};

// Chooses the narrow face ("file.ttf::Family", a font file, or an archive member); null or an
// empty text: none. Until called, the face is kSlabNarrowFace. False when the face cannot be
// read, in which case texts are laid out in the font alone.
bool SetSlabNarrowFace(const char* specification);
// Whether the narrow face can be read (opened on the first call).
bool SlabNarrowFaceAvailable();

// Lays the text out for the rectangle with the font (its face and style; its size is restored
// afterwards).
SSlabTextLayout LayOutSlabText(CText& font, const std::string& text, const SRect& rect);

// Draws a laid-out text into 32-bit ARGB pixels, centred in `rect` and clipped to the rectangle
// grown by `clipMargin` on every side (0 in the game; the layout check draws with a margin to see
// ink that would have been cut). The font's colour is used; its size is restored afterwards.
void DrawSlabText(CText& font, const SSlabTextLayout& layout, const SRect& rect, uint8_t* pixels,
                  int32_t width, int32_t height, int32_t pitch, int32_t clipMargin = 0);

// Lays out and draws into a node's picture; false when the node has no picture to draw into.
bool DrawSlabTextOnNode(CText& font, CNode2D* node, const std::string& text, const SRect& rect,
                        SSlabTextLayout* layout = nullptr);

// `questiondb layout`: every question and answer of a database laid out on the question slab
// with the game's own font and layout code, to find texts that would read too small or not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/SlabText.h"

class QuestionBank;

namespace qlayout {

// Below this size a text counts as too small to read on the cabinet.
constexpr int32_t kSmallestReadableSize = kSlabTextReadableSize;
// The narrow face the game ships (packed from this Debian file by `make assets`).
constexpr const char* kNarrowFaceFile =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf";

struct TextReport {
    std::string where;  // "[Group][n] #i question" or "... answer k"
    std::string text;   // Latin-1
    int32_t size = 0;
    bool fits = true;      // false: cut, or ink outside its rectangle
    bool outside = false;  // ink found outside the rectangle
    bool narrow = false;   // laid out in the narrow face
};

struct LayoutReport {
    int64_t texts = 0;
    int32_t smallestSize = 0;        // the smallest size any text needed
    std::string smallestWhere;       // which text that was
    int64_t narrow = 0;              // texts that needed the narrow face
    std::vector<TextReport> listed;  // below the readable size or not fitting
};

// Lays out every text of every question of the bank. Answers are laid out in the narrowest and
// lowest answer rectangle (answer 0), where any answer may be shown. With a folder, every question
// that has a text set in the narrow face or listed is also drawn there as the slab shows it (its
// texts in their rectangles, white on the panel's colour) into "GROUP-N.ppm"; false when a
// picture cannot be written.
bool CheckLayout(QuestionBank& bank, LayoutReport& report, const std::string& pictures = {});

}  // namespace qlayout

// IsOffensiveName: decides whether a name a player has entered (a high-score name) contains an
// offensive word.
//
// A built-in list of upper-case words is searched for inside the name once the name is stripped
// of spaces, tabs, "-", "_" and "*" and upper-cased, and again once runs of a repeated letter are
// collapsed. An operator may add whole names to refuse in "AdditionalSwearList.txt" and whole
// names to accept in "OverrideSwearList.txt", one per line, next to the program (the working
// directory). Missing list files are skipped.
#pragma once

#include <string>

namespace NameFilter {

inline constexpr const char* kAdditionalListName = "AdditionalSwearList.txt";
inline constexpr const char* kOverrideListName = "OverrideSwearList.txt";
inline constexpr size_t kBuiltInWordCount = 236;
inline constexpr size_t kMaxNameLength = 256;

// The built-in words, ending with a null entry.
const char* const* BuiltInWords();

// The name as it is compared: its first 256 characters without spaces, tabs, "-", "_" and "*",
// in upper case.
std::string Normalise(const char* text);

// The normalised name with every run of one repeated character cut to one (at most 255).
std::string Collapse(const std::string& normalised);

// IsOffensiveName with the two list files taken from `folder`.
bool IsOffensiveNameIn(const char* text, const std::string& folder);

}  // namespace NameFilter

// True when the name is refused; a null name is not. The list files are read from the working
// directory.
bool IsOffensiveName(const char* text);

/*
 * Case-insensitive suffix and substring tests and whitespace trimming over std::string, built on
 * strcasecmp and strcasestr.
 */
#include "engine/core/TextUtil.h"

#include <strings.h>

#include <cstring>

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool ContainsNoCase(const std::string& text, const char* part) {
    return strcasestr(text.c_str(), part) != nullptr;
}

std::string Trim(const std::string& text) {
    const char* kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return {};
    }
    // Keeps the span from the first to the last non-space character: "  a b \r\n" gives "a b". An
    // all-space text gives an empty one.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

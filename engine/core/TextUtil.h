// Small text tests shared by the loaders: asset paths are matched by their endings and
// separators without regard to case, and settings and console lines are trimmed alike.
#pragma once

#include <string>

// True when `text` ends with `suffix`, ignoring case.
bool EndsWithNoCase(const std::string& text, const char* suffix);

// True when `part` occurs anywhere in `text`, ignoring case.
bool ContainsNoCase(const std::string& text, const char* part);

// `text` without spaces, tabs, carriage returns and line feeds at either end.
std::string Trim(const std::string& text);

// Text conversions of the question tools: UTF-8 sources and exports to the database's Latin-1
// and back, HTML entities, and the typographic characters that have a plain Latin-1 spelling.
#pragma once

#include <string>

namespace qtext {

// Decodes strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF). False on any
// malformed sequence; *badAt receives its byte offset.
bool DecodeUtf8(const std::string& text, std::u32string& out, size_t* badAt = nullptr);

std::string EncodeUtf8(const std::u32string& text);

// Latin-1 bytes to UTF-8 (every byte is one code point).
std::string Latin1ToUtf8(const std::string& latin1);

// Code points to Latin-1. False when one lies above U+00FF; *bad receives the first such one.
bool ToLatin1(const std::u32string& text, std::string& out, char32_t* bad = nullptr);

// Replaces HTML character references (&amp; &quot; &#039; &#x2019; &eacute; ...). Unknown or
// malformed references are kept as written.
std::u32string DecodeHtmlEntities(const std::u32string& text);

// Maps typographic quotes, dashes, the ellipsis and odd spaces to their plain spellings (' " -
// ... and a space); tabs and line breaks become spaces. Everything else is kept.
std::u32string PlainTypography(const std::u32string& text);

// "U+201C".
std::string CodePointName(char32_t c);

// Latin-1 case folding (ASCII and the accented letters) and surrounding-space trimming.
std::string FoldLatin1(const std::string& latin1);
std::string Trim(const std::string& text);

}  // namespace qtext

/*
 * Converts text between UTF-8 bytes, code-point strings (std::u32string) and Latin-1 bytes, with
 * clean-up passes for imported text. DecodeUtf8 validates strictly and yields code points,
 * ToLatin1 narrows them and fails at the first one above U+00FF, and EncodeUtf8 and Latin1ToUtf8
 * go the other way for output. DecodeHtmlEntities and PlainTypography work on code points, so they
 * can run between decoding and narrowing. FoldLatin1 and Trim build comparison keys that callers
 * use to spot duplicate questions. The functions share no state except the read-only kEntities
 * table.
 */
#include "Text.h"

#include <cstdio>
#include <cstring>

namespace qtext {

// out is cleared first; on failure it keeps the points decoded before the bad sequence, and badAt
// receives the offset of that sequence's lead byte.
bool DecodeUtf8(const std::string& text, std::u32string& out, size_t* badAt) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    auto fail = [&](size_t at) {
        if (badAt != nullptr) {
            *badAt = at;
        }
        return false;
    };
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        // The lead byte gives the sequence length and its payload bits: 110xxxxx takes one
        // continuation byte, 1110xxxx two and 11110xxx three. minimum is the smallest value that
        // really needs that length, so an overlong form such as C0 80 (which decodes to 0) is
        // refused below.
        if ((b & 0xe0) == 0xc0) {
            extra = 1;
            c = b & 0x1f;
            minimum = 0x80;
        } else if ((b & 0xf0) == 0xe0) {
            extra = 2;
            c = b & 0x0f;
            minimum = 0x800;
        } else if ((b & 0xf8) == 0xf0) {
            extra = 3;
            c = b & 0x07;
            minimum = 0x10000;
        } else {
            // A continuation byte (10xxxxxx) in lead position, or a byte from F8 to FF, cannot
            // start a sequence.
            return fail(i);
        }
        // The last continuation byte sits at i + extra and must be below n; for example n = 2 with
        // a three-byte lead at i = 0 gives 0 + 2 >= 2, which fails.
        if (i + static_cast<size_t>(extra) >= n) {
            return fail(i);
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = p[i + static_cast<size_t>(k)];
            if ((next & 0xc0) != 0x80) {
                return fail(i);
            }
            // Six payload bits are added per continuation byte: E2 80 99 gives 0x2, then 0x80,
            // then 0x2019.
            c = (c << 6) | (next & 0x3f);
        }
        // Values past U+10FFFF (F4 90 80 80 decodes to 0x110000) and UTF-16 surrogate values are
        // refused, like overlong forms.
        if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
            return fail(i);
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// The byte count comes from the value's size alone, with no validity check: U+00E9 gives C3 A9,
// and any value from 0x10000 up gets four bytes.
std::string EncodeUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::u32string points;
    // Iterating as unsigned char makes bytes 0x80..0xFF become U+0080..U+00FF instead of negative
    // values.
    for (unsigned char b : latin1) {
        points.push_back(b);
    }
    return EncodeUtf8(points);
}

bool ToLatin1(const std::u32string& text, std::string& out, char32_t* bad) {
    // On failure, out holds the Latin-1 bytes converted before the offending code point.
    out.clear();
    for (char32_t c : text) {
        if (c > 0xff) {
            if (bad != nullptr) {
                *bad = c;
            }
            return false;
        }
        out += static_cast<char>(static_cast<unsigned char>(c));
    }
    return true;
}

namespace {

// One named HTML reference: its name without '&' and ';', and the code point it stands for.
struct Entity {
    const char* name;
    char32_t value;
};

// The named references of Latin-1 and the typographic ones question exports use.
constexpr Entity kEntities[] = {
    {"quot", 0x22},    {"amp", 0x26},     {"apos", 0x27},    {"lt", 0x3c},      {"gt", 0x3e},
    {"nbsp", 0xa0},    {"iexcl", 0xa1},   {"cent", 0xa2},    {"pound", 0xa3},   {"curren", 0xa4},
    {"yen", 0xa5},     {"brvbar", 0xa6},  {"sect", 0xa7},    {"uml", 0xa8},     {"copy", 0xa9},
    {"ordf", 0xaa},    {"laquo", 0xab},   {"not", 0xac},     {"shy", 0xad},     {"reg", 0xae},
    {"macr", 0xaf},    {"deg", 0xb0},     {"plusmn", 0xb1},  {"sup2", 0xb2},    {"sup3", 0xb3},
    {"acute", 0xb4},   {"micro", 0xb5},   {"para", 0xb6},    {"middot", 0xb7},  {"cedil", 0xb8},
    {"sup1", 0xb9},    {"ordm", 0xba},    {"raquo", 0xbb},   {"frac14", 0xbc},  {"frac12", 0xbd},
    {"frac34", 0xbe},  {"iquest", 0xbf},  {"Agrave", 0xc0},  {"Aacute", 0xc1},  {"Acirc", 0xc2},
    {"Atilde", 0xc3},  {"Auml", 0xc4},    {"Aring", 0xc5},   {"AElig", 0xc6},   {"Ccedil", 0xc7},
    {"Egrave", 0xc8},  {"Eacute", 0xc9},  {"Ecirc", 0xca},   {"Euml", 0xcb},    {"Igrave", 0xcc},
    {"Iacute", 0xcd},  {"Icirc", 0xce},   {"Iuml", 0xcf},    {"ETH", 0xd0},     {"Ntilde", 0xd1},
    {"Ograve", 0xd2},  {"Oacute", 0xd3},  {"Ocirc", 0xd4},   {"Otilde", 0xd5},  {"Ouml", 0xd6},
    {"times", 0xd7},   {"Oslash", 0xd8},  {"Ugrave", 0xd9},  {"Uacute", 0xda},  {"Ucirc", 0xdb},
    {"Uuml", 0xdc},    {"Yacute", 0xdd},  {"THORN", 0xde},   {"szlig", 0xdf},   {"agrave", 0xe0},
    {"aacute", 0xe1},  {"acirc", 0xe2},   {"atilde", 0xe3},  {"auml", 0xe4},    {"aring", 0xe5},
    {"aelig", 0xe6},   {"ccedil", 0xe7},  {"egrave", 0xe8},  {"eacute", 0xe9},  {"ecirc", 0xea},
    {"euml", 0xeb},    {"igrave", 0xec},  {"iacute", 0xed},  {"icirc", 0xee},   {"iuml", 0xef},
    {"eth", 0xf0},     {"ntilde", 0xf1},  {"ograve", 0xf2},  {"oacute", 0xf3},  {"ocirc", 0xf4},
    {"otilde", 0xf5},  {"ouml", 0xf6},    {"divide", 0xf7},  {"oslash", 0xf8},  {"ugrave", 0xf9},
    {"uacute", 0xfa},  {"ucirc", 0xfb},   {"uuml", 0xfc},    {"yacute", 0xfd},  {"thorn", 0xfe},
    {"yuml", 0xff},    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201a}, {"ldquo", 0x201c},
    {"rdquo", 0x201d}, {"bdquo", 0x201e}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026},
    {"prime", 0x2032}, {"Prime", 0x2033}, {"euro", 0x20ac},  {"trade", 0x2122}, {"minus", 0x2212},
    {"OElig", 0x152},  {"oelig", 0x153},  {"Scaron", 0x160}, {"scaron", 0x161}, {"rarr", 0x2192},
};

}  // namespace

// Scans for '&', takes the text up to the next ';' as the reference body, and replaces the whole
// reference with one code point when the body is a valid numeric reference or an exact name in
// kEntities.
std::u32string DecodeHtmlEntities(const std::u32string& text) {
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != U'&') {
            out.push_back(text[i++]);
            continue;
        }
        // The nearest ';' ends the candidate; with no ';', a body longer than 11 characters, or an
        // empty body ("&;"), the '&' is copied and the scan moves on one character.
        const size_t end = text.find(U';', i + 1);
        if (end == std::u32string::npos || end - i > 12 || end == i + 1) {
            out.push_back(text[i++]);
            continue;
        }
        const std::u32string body = text.substr(i + 1, end - i - 1);
        char32_t value = 0;
        bool known = false;
        // "#x" or "#X" selects hexadecimal and a plain "#" decimal; "&#;" and "&#x;" have no
        // digits and stay unknown.
        if (body[0] == U'#') {
            const bool hex = body.size() > 1 && (body[1] == U'x' || body[1] == U'X');
            const size_t start = hex ? 2 : 1;
            known = body.size() > start;
            for (size_t k = start; k < body.size() && known; ++k) {
                const char32_t c = body[k];
                int digit = -1;
                if (c >= U'0' && c <= U'9') {
                    digit = static_cast<int>(c - U'0');
                } else if (hex && c >= U'a' && c <= U'f') {
                    digit = static_cast<int>(c - U'a') + 10;
                } else if (hex && c >= U'A' && c <= U'F') {
                    digit = static_cast<int>(c - U'A') + 10;
                }
                if (digit < 0) {
                    known = false;
                } else {
                    // The range is checked after every digit, so the loop stops as soon as the
                    // value passes 0x10FFFF, long before it could wrap. "&#039;" gives 39, an
                    // apostrophe, and "&#x2019;" gives 0x2019.
                    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                    known = value <= 0x10ffff;
                }
            }
            // A zero value or a surrogate value leaves the reference unknown, so it stays in the
            // text as written.
            known = known && value != 0 && !(value >= 0xd800 && value <= 0xdfff);
        } else {
            // Linear search with a case-sensitive match, so "Eacute" and "eacute" give different
            // letters and "AMP" matches nothing.
            for (const Entity& entity : kEntities) {
                const size_t length = strlen(entity.name);
                if (body.size() != length) {
                    continue;
                }
                bool same = true;
                for (size_t k = 0; k < length && same; ++k) {
                    same = body[k] == static_cast<char32_t>(entity.name[k]);
                }
                if (same) {
                    value = entity.value;
                    known = true;
                    break;
                }
            }
        }
        // For an unknown reference only the '&' is copied and scanning resumes right after it, so
        // the body passes through unchanged. For "&&amp;" the first candidate body "&amp" is
        // unknown, so its '&' is kept, and the next one decodes to '&', giving "&&".
        if (!known) {
            out.push_back(text[i++]);
            continue;
        }
        out.push_back(value);
        i = end + 1;
    }
    return out;
}

// Single pass in which each code point becomes nothing, one code point or three (U+2026 becomes
// "..."), so the output can be longer or shorter than the input. The no-break space U+00A0 and the
// soft hyphen U+00AD are Latin-1 but are still replaced or dropped.
std::u32string PlainTypography(const std::u32string& text) {
    std::u32string out;
    for (char32_t c : text) {
        switch (c) {
            case 0x2018:
            case 0x2019:
            case 0x201a:
            case 0x201b:
            case 0x2032:
            case 0x02bc:
                out.push_back(U'\'');
                break;
            case 0x201c:
            case 0x201d:
            case 0x201e:
            case 0x201f:
            case 0x2033:
                out.push_back(U'"');
                break;
            case 0x2010:
            case 0x2011:
            case 0x2012:
            case 0x2013:
            case 0x2014:
            case 0x2015:
            case 0x2212:
                out.push_back(U'-');
                break;
            case 0x2026:
                out += U"...";
                break;
            case U'\t':
            case U'\n':
            case U'\r':
            case 0xa0:
            case 0x2002:
            case 0x2003:
            case 0x2009:
            case 0x200a:
            case 0x202f:
                out.push_back(U' ');
                break;
            case 0x200b:
            case 0xad:
            case 0xfeff:
                // Zero-width space, soft hyphen and U+FEFF produce nothing.
                break;  // invisible
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string CodePointName(char32_t c) {
    char name[16];
    // Upper-case hex padded to at least four digits: 0x201C gives "U+201C" and 0x1F600 gives
    // "U+1F600"; 16 bytes is enough for any 32-bit value.
    snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

std::string FoldLatin1(const std::string& latin1) {
    std::string out = latin1;
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        // ASCII capitals and Latin-1 capitals from 0xC0 to 0xDE, except 0xD7 (the multiplication
        // sign), move up by 0x20 to their lower-case form, for example 0xC9 to 0xE9. Accents are
        // kept, so "É" folds to "é" and not to "e".
        if ((b >= 'A' && b <= 'Z') || (b >= 0xc0 && b <= 0xde && b != 0xd7)) {
            ch = static_cast<char>(b + 0x20);
        }
    }
    return out;
}

std::string Trim(const std::string& text) {
    // Only the space character is trimmed; tabs and other blanks at either end stay.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace qtext

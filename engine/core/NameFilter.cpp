// IsOffensiveName: the built-in word list and the operator's two list files.
#include "engine/core/NameFilter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace NameFilter {
namespace {

// Short offensive words with their common misspellings and letter repetitions spelled out.
// Words with a doubled letter are also listed with it single, so that the search after runs
// are collapsed still finds them. A few entries appear twice; that does no harm.
constexpr const char* kBuiltInWords[kBuiltInWordCount + 1] = {
    "FUCK",      "FUCKK",      "FFUCK",     "FUUCK",     "FUCCK",    "FUKC",     "FUK",
    "FUKK",      "FUQ",        "FUCC",      "FCUK",      "PHUCK",    "PHUK",     "PHUQ",
    "FVCK",      "FCK",        "MOFO",      "MTHRFCKR",  "STFU",     "GTFO",     "WTF",
    "SHIT",      "SHITT",      "SHIIT",     "SHHIT",     "SHYT",     "SHITE",    "SH1T",
    "BULSHIT",   "CUNT",       "CUNTT",     "CUUNT",     "KUNT",     "KUNNT",    "COCK",
    "COCKK",     "C0CK",       "KOCK",      "COKSUCKER", "COKHEAD",  "DICKHEAD", "DIKHEAD",
    "DICKWAD",   "DIKWAD",     "DICKFACE",  "DIKFACE",   "PISS",     "PIISS",    "PISSS",
    "PISOFF",    "PISHEAD",    "PISFLAPS",  "WANK",      "WANKKER",  "WAANK",    "WANNK",
    "W4NK",      "TWAT",       "TWATT",     "TWAAT",     "BOLLOCKS", "BOLLOX",   "BOLOCKS",
    "BOLLOCK",   "BOLOX",      "BOLLOKS",   "BOLOKS",    "BOLOCK",   "BASTARD",  "BASTAD",
    "BASTERD",   "BARSTARD",   "BASTIRD",   "BAST4RD",   "BITCH",    "BIATCH",   "BEYOTCH",
    "BYTCH",     "BIITCH",     "B1TCH",     "SLUT",      "SLUTT",    "SLUUT",    "SLUTY",
    "SLAG",      "SLAGG",      "WHORE",     "WHOORE",    "WHORRE",   "WH0RE",    "HOEBAG",
    "PRICK",     "PRIICK",     "PRICKK",    "PRIK",      "PR1CK",    "ARSE",     "ARSEHOLE",
    "ARSHOLE",   "ARSEWIPE",   "ARSWIPE",   "ASSHOLE",   "ASHOLE",   "ASSHOL",   "ASHOL",
    "ASSWIPE",   "ASWIPE",     "ASSHAT",    "JACKASS",   "JACKAS",   "DUMBASS",  "DUMBAS",
    "ASSFACE",   "ASFACE",     "FATASS",    "FATAS",     "KISMYAS",  "TITS",     "TITTIES",
    "TITIES",    "TITTY",      "BOOBS",     "BOOBIES",   "BOBIES",   "BEWBS",    "BOOBZ",
    "PENIS",     "PEENIS",     "PENUS",     "PEENUS",    "VAGINA",   "MINGE",    "MINGER",
    "CLIT",      "DILDO",      "DILLDO",    "BUTTPLUG",  "BUTPLUG",  "JIZZ",     "JIZ",
    "JISM",      "JIZM",       "SPUNK",     "CUMSHOT",   "CUMSLUT",  "BUKKAKE",  "BUKAKE",
    "BLOWJOB",   "HANDJOB",    "RIMJOB",    "PORN",      "P0RN",     "MILF",     "RAPIST",
    "PEDO",      "PAEDO",      "NONCE",     "KNOBHEAD",  "KNOBEND",  "BELLEND",  "BELEND",
    "NIGGER",    "NIGGA",      "NIGGAZ",    "NIGGAS",    "NIGGUH",   "NIGA",     "NIGR",
    "NIGGR",     "FAGGOT",     "FAGOT",     "FAGGIT",    "FAGIT",    "RETARD",   "SPASTIC",
    "SPASTIK",   "SPAZ",       "SPAZZ",     "SPACKER",   "PAKI",     "CHINK",    "GOOK",
    "KIKE",      "WETBACK",    "TOWELHEAD", "RAGHEAD",   "TRANNY",   "BUGGER",   "BUGER",
    "BUGGERY",   "SODOFF",     "GODDAMN",   "GODDAM",    "GODAMN",   "TOSSER",   "TOSER",
    "TOSSPOT",   "TOSPOT",     "SCROTUM",   "SCROTE",    "NUTSACK",  "NUTSAK",   "BALLSACK",
    "BALSACK",   "BALLBAG",    "BALBAG",    "TURD",      "TURDS",    "TUURD",    "DOUCHE",
    "DOUCHEBAG", "DOUCHBAG",   "DUSHBAG",   "SKANK",     "SKANKY",   "SCHLONG",  "SHLONG",
    "PUSSY",     "PUSY",       "PUSSIE",    "PUSSIES",   "PUSSAY",   "PUSSSY",   "MUFFDIVER",
    "MUFDIVER",  "FELCH",      "QUEEF",     "SMEGMA",    "SMEGHEAD", "KKK",      "KUKLUXKLAN",
    "SIEGHEIL",  "HEILHITLER", "FUCK",      "SHIT",      "CUNT",     nullptr};

// The array has one slot more than kBuiltInWordCount, and that last slot stays null to end the
// loops below. This check fails when the count exceeds the written words; too many words already
// fail as excess initialisers, so count and list must agree exactly.
static_assert(kBuiltInWords[kBuiltInWordCount - 1] != nullptr, "the list holds every word");

// A plain substring search: a listed word anywhere inside the text counts, with no word
// boundaries, and the first hit ends the scan.
bool ContainsBuiltInWord(const std::string& text) {
    for (const char* const* word = kBuiltInWords; *word != nullptr; ++word) {
        if (text.find(*word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// True when a line of the list file, trimmed of line ends and spaces and upper-cased, equals the
// whole normalised name. Lines are read 511 characters at a time.
bool ListHoldsName(const std::string& path, const std::string& normalised) {
    // A missing or unreadable file holds nothing, so the caller's check simply fails and the name
    // is judged on the other checks.
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    bool found = false;
    char line[512];
    // fgets stores at most 511 characters, so a longer line arrives as several pieces, each
    // compared on its own. The loop stops at the first match.
    while (!found && fgets(line, sizeof line, file) != nullptr) {
        std::string entry = line;
        const char* trim = "\r\n ";
        const size_t first = entry.find_first_not_of(trim);
        // Lines holding only spaces and line ends are skipped; tabs are not trimmed, so a line
        // with a tab never matches.
        if (first == std::string::npos) {
            continue;
        }
        // Only the ends are trimmed. Normalised names hold no spaces, "-", "_" or "*", so an entry
        // keeping any of them inside can never match; entries must be written as normalised names.
        entry = entry.substr(first, entry.find_last_not_of(trim) - first + 1);
        for (char& c : entry) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        // Both sides are upper case, so matching ignores case, but the whole line must equal the
        // whole name.
        found = entry == normalised;
    }
    fclose(file);
    return found;
}

}  // namespace

const char* const* BuiltInWords() {
    return kBuiltInWords;
}

std::string Normalise(const char* text) {
    std::string result;
    if (text == nullptr) {
        return result;
    }
    // Only the first 256 characters are read, before stripping, so separators count towards the
    // limit and the terminator need not lie within it.
    const size_t length = strnlen(text, kMaxNameLength);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Removing these lets "f-u c k" normalise to "FUCK" and so reach the substring search.
        if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '*') {
            continue;
        }
        // The cast to unsigned char keeps toupper defined for bytes above 127.
        result.push_back(static_cast<char>(toupper(c)));
    }
    return result;
}

// Each run of equal characters keeps one: "FUUUCK" becomes "FUCK", but "BOOBS" also becomes
// "BOBS", which is why doubled-letter words are listed in single-letter form too.
std::string Collapse(const std::string& normalised) {
    std::string result;
    for (char c : normalised) {
        if (result.empty() || result.back() != c) {
            result.push_back(c);
        }
    }
    // The input is at most 256 characters and collapsing never lengthens it, so this cut removes
    // at most the last character, and only when no run was collapsed.
    if (result.size() > kMaxNameLength - 1) {
        result.resize(kMaxNameLength - 1);
    }
    return result;
}

bool IsOffensiveNameIn(const char* text, const std::string& folder) {
    if (text == nullptr) {
        return false;
    }
    const std::string normalised = Normalise(text);
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    // Short-circuit order: built-in words on the normalised name, then the additional list, then
    // built-in words on the collapsed name; once one matches, the later checks and file reads are
    // skipped.
    bool offensive = ContainsBuiltInWord(normalised) ||
                     ListHoldsName(prefix + kAdditionalListName, normalised) ||
                     ContainsBuiltInWord(Collapse(normalised));
    // The override list is read only for refused names and needs an exact normalised match, so it
    // can clear a name caught by any of the three checks.
    if (offensive && ListHoldsName(prefix + kOverrideListName, normalised)) {
        offensive = false;
    }
    return offensive;
}

}  // namespace NameFilter

bool IsOffensiveName(const char* text) {
    // An empty folder adds no prefix, so the bare file names resolve against the working
    // directory.
    return NameFilter::IsOffensiveNameIn(text, "");
}

/*
 * Turns a JSON export of multiple-choice questions into question-source text. ConvertOpenTdb
 * parses the document and rejects a non-zero response code or a missing or empty results array. It
 * then detects and undoes base64 or URL encoding of every string and validates each record. Each
 * kept record has its texts converted to Latin-1 by ToField, gets a category from MapCategory and
 * gets a sub-level from its difficulty. Kept records are counted in the ImportResult, sorted by
 * category and sub-level, and written as one category line per category followed by its record
 * lines; skipped records are counted by reason and noted with their position.
 */
#include "Import.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Json.h"
#include "Source.h"
#include "Text.h"
#include "game/play/QuestionDatabase.h"

namespace qimport {

namespace {

// Maps one export category name to one of the game's category names.
struct CategoryMap {
    const char* exportName;  // compared case-insensitively
    const char* ours;
};

// MapCategory consults this table only after no game category name matched case-insensitively.
constexpr CategoryMap kCategories[] = {
    {"Entertainment: Music", "Music"},
    {"Entertainment: Books", "Art & Literature"},
    {"Art", "Art & Literature"},
    {"Mythology", "Art & Literature"},
    {"Entertainment: Musicals & Theatres", "Entertainment"},
    {"Entertainment: Film", "Entertainment"},
    {"Entertainment: Television", "Entertainment"},
    {"Entertainment: Video Games", "Entertainment"},
    {"Entertainment: Board Games", "Entertainment"},
    {"Entertainment: Comics", "Entertainment"},
    {"Entertainment: Japanese Anime & Manga", "Entertainment"},
    {"Entertainment: Cartoon & Animations", "Entertainment"},
    {"Celebrities", "People & Places"},
    {"Geography", "People & Places"},
    {"History", "People & Places"},
    {"Politics", "People & Places"},
    {"Science & Nature", "Science & Nature"},
    {"Science: Computers", "Science & Nature"},
    {"Science: Mathematics", "Science & Nature"},
    {"Science: Gadgets", "Science & Nature"},
    {"Animals", "Science & Nature"},
    {"Sports", "Sport"},
    {"Vehicles", "General Knowledge"},
    {"General Knowledge", "General Knowledge"},
};

// Works on its own copy. Each byte passes through unsigned char, so bytes above 0x7f are valid
// arguments to std::tolower.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Export text to Latin-1: entities decoded, typography made plain, spaces tidied.
bool ToField(const std::string& utf8, std::string& latin1) {
    // Malformed UTF-8 fails before any other step.
    std::u32string points;
    if (!qtext::DecodeUtf8(utf8, points)) {
        return false;
    }
    // Entities are decoded before typography is made plain, so an entity that stands for a
    // typographic character is simplified too.
    points = qtext::PlainTypography(qtext::DecodeHtmlEntities(points));
    std::u32string tidy;
    for (char32_t c : points) {
        // Drops leading spaces and every space that follows another, so "  a   b " becomes "a b "
        // and the loop below removes the last space. Only U+0020 is treated this way.
        if (c == U' ' && (tidy.empty() || tidy.back() == U' ')) {
            continue;
        }
        tidy.push_back(c);
    }
    while (!tidy.empty() && tidy.back() == U' ') {
        tidy.pop_back();
    }
    if (tidy.empty()) {
        return false;
    }
    for (char32_t c : tidy) {
        // Tabs, newlines and other C0 controls, DEL and C1 controls reject the whole text rather
        // than being turned into spaces.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            return false;
        }
    }
    // This can still fail for a code point with no Latin-1 spelling, which the caller counts as
    // unmappable.
    return qtext::ToLatin1(tidy, latin1);
}

// What the export service's response codes mean (0 is success).
const char* ResponseMeaning(int code) {
    switch (code) {
        case 1:
            return "no results: the service had too few questions for the query";
        case 2:
            return "invalid parameter in the query";
        case 3:
            return "session token not found";
        case 4:
            return "session token exhausted: every question was already returned";
        case 5:
            return "rate limit: too many requests";
        default:
            return "unknown error";
    }
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Each digit adds six bits, and a byte is emitted once eight are pending while the rest are kept.
// So four digits give three bytes, and two digits give one byte with four bits left over and
// dropped.
bool DecodeBase64(const std::string& text, std::string& out) {
    out.clear();
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int digit = Base64Digit(c);
        // An unknown character is rejected, and so is any digit that comes after an '='.
        if (digit < 0 || padding > 0) {
            return false;
        }
        bits = bits << 6 | static_cast<uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    // Up to two '=' are allowed, and a text with no padding is accepted.
    return padding <= 2;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// RFC 3986 percent-encoding; the service's older URL encoding also writes spaces as '+'.
bool DecodeUrl(const std::string& text, std::string& out) {
    // A '+' always becomes a space here, so a literal plus has to arrive as %2B.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%') {
            // A '%' must be followed by two hex digits inside the text, so "%4" at the end or
            // "%zz" fails the whole string.
            if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) {
                return false;
            }
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return true;
}

// Which encoding the export uses, told from the "type" of its records: "multiple" and
// "boolean" in base64, or a text with percent escapes and no space.
std::string DetectEncoding(const qjson::Value& results) {
    // The first record that shows either sign decides. Plain text gives the empty result, and the
    // caller then decodes nothing.
    for (const qjson::Value& item : results.items) {
        const qjson::Value* type = item.Find("type");
        if (type != nullptr && type->IsString() &&
            (type->text == "bXVsdGlwbGU=" || type->text == "Ym9vbGVhbg==")) {
            return "base64";
        }
        for (const char* name : {"question", "category"}) {
            const qjson::Value* text = item.Find(name);
            // The text must hold no literal space, since URL encoding leaves none, and must hold a
            // %20 or '+' that stands for one.
            if (text != nullptr && text->IsString() && text->text.find(' ') == std::string::npos &&
                (text->text.find("%20") != std::string::npos ||
                 text->text.find('+') != std::string::npos)) {
                return "URL";
            }
        }
    }
    return {};
}

// Decodes every string of the value in place; false when one is not validly encoded.
bool DecodeStrings(qjson::Value& value, const std::string& encoding) {
    // Only string values are decoded, while member names, numbers and other kinds are left as they
    // are. An array or object recurses into its children, and the first failure stops the walk.
    if (value.kind == qjson::Value::Kind::String) {
        std::string plain;
        if (!(encoding == "base64" ? DecodeBase64(value.text, plain)
                                   : DecodeUrl(value.text, plain))) {
            return false;
        }
        value.text = plain;
        return true;
    }
    for (qjson::Value& item : value.items) {
        if (!DecodeStrings(item, encoding)) {
            return false;
        }
    }
    for (auto& member : value.members) {
        if (!DecodeStrings(member.value, encoding)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Order matters: exact game names first, then the table, then substring guesses. Food or drink is
// tested before music and sport, and "entertainment" and "science" match only as prefixes. E.g.
// "Entertainment: Podcasts" becomes Entertainment, "Science: Physics" becomes Science & Nature,
// and anything unmatched becomes General Knowledge.
const char* MapCategory(const std::string& exportCategory) {
    const std::string name = Lower(exportCategory);
    for (const char* ours : questiondb::kCategoryNames) {
        if (name == Lower(ours)) {
            return ours;
        }
    }
    for (const CategoryMap& entry : kCategories) {
        if (name == Lower(entry.exportName)) {
            return entry.ours;
        }
    }
    if (name.find("food") != std::string::npos || name.find("drink") != std::string::npos) {
        return "Food & Drink";
    }
    if (name.find("music") != std::string::npos) {
        return "Music";
    }
    if (name.find("sport") != std::string::npos) {
        return "Sport";
    }
    if (name.rfind("entertainment", 0) == 0) {
        return "Entertainment";
    }
    if (name.rfind("science", 0) == 0) {
        return "Science & Nature";
    }
    return "General Knowledge";
}

bool ConvertOpenTdb(const std::string& json, std::string& source, ImportResult& result,
                    std::string* error) {
    // Sets *error when a pointer is given and returns false, so each failure is a single return.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    qjson::Value document;
    // A byte-order mark is no part of the JSON but editors write one.
    const bool bom = json.size() >= 3 && json.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // A parse failure leaves its own message in error.
    if (!qjson::Parse(bom ? json.substr(3) : json, document, error)) {
        return false;
    }
    const qjson::Value* code = document.Find("response_code");
    // A missing or non-numeric response_code is taken as success.
    if (code != nullptr && code->kind == qjson::Value::Kind::Number && code->number != 0) {
        const int number = static_cast<int>(code->number);
        return fail("the export carries response_code " + std::to_string(number) + " (" +
                    ResponseMeaning(number) + "); it holds no questions to import");
    }
    qjson::Value* found = nullptr;
    // Takes the first member named results, through a non-const pointer so that its strings can be
    // decoded in place.
    for (auto& member : document.members) {
        if (member.name == "results") {
            found = &member.value;
            break;
        }
    }
    if (found == nullptr || found->kind != qjson::Value::Kind::Array) {
        return fail("no \"results\" array");
    }
    if (found->items.empty()) {
        return fail("the \"results\" array is empty: nothing to import");
    }
    // Decoding has to come before the type checks below, which compare "boolean" and "multiple" in
    // plain text.
    result.encoding = DetectEncoding(*found);
    if (!result.encoding.empty() && !DecodeStrings(*found, result.encoding)) {
        return fail("the export looks " + result.encoding +
                    "-encoded but a text in it is not validly encoded");
    }
    const qjson::Value* results = found;

    struct Converted {
        int category;
        int subLevel;
        std::vector<std::string> fields;
    };
    std::vector<Converted> records;
    // Each difficulty spreads over two sub-levels by turns, per category.
    int turn[questiondb::kCategoryCount][3] = {};

    // number counts every item, skipped or not, so a note names a record by its 1-based position
    // in results.
    int number = 0;
    for (const qjson::Value& item : results->items) {
        ++number;
        auto malformed = [&](const std::string& why) {
            ++result.skippedMalformed;
            result.notes.push_back("record " + std::to_string(number) + ": " + why);
        };
        const qjson::Value* type = item.Find("type");
        const qjson::Value* difficulty = item.Find("difficulty");
        const qjson::Value* category = item.Find("category");
        const qjson::Value* question = item.Find("question");
        const qjson::Value* correct = item.Find("correct_answer");
        const qjson::Value* incorrect = item.Find("incorrect_answers");
        // True/false records are counted on their own, before the object check, and never appear
        // in the malformed notes.
        if (type != nullptr && type->IsString() && type->text == "boolean") {
            ++result.skippedTrueFalse;
            continue;
        }
        if (item.kind != qjson::Value::Kind::Object) {
            malformed("not an object");
            continue;
        }
        const char* missing = nullptr;
        const std::pair<const char*, const qjson::Value*> texts[] = {
            {"type", type},         {"difficulty", difficulty},  {"category", category},
            {"question", question}, {"correct_answer", correct},
        };
        // Only the first missing or non-string field, in the listed order, is reported.
        for (const auto& [name, value] : texts) {
            if (missing == nullptr && (value == nullptr || !value->IsString())) {
                missing = name;
            }
        }
        if (missing != nullptr) {
            malformed(std::string("no text \"") + missing + "\"");
            continue;
        }
        if (type->text != "multiple") {
            malformed("unknown type \"" + type->text + "\"");
            continue;
        }
        if (incorrect == nullptr || incorrect->kind != qjson::Value::Kind::Array) {
            malformed("no \"incorrect_answers\" list");
            continue;
        }
        // Lists with no entry, one entry, or four or more are malformed.
        if (incorrect->items.size() < 2 || incorrect->items.size() > 3) {
            malformed(std::to_string(incorrect->items.size()) +
                      " wrong answers; the game needs 2 or 3");
            continue;
        }
        int band = -1;
        const std::string level = Lower(difficulty->text);
        if (level == "easy") {
            band = 0;
        } else if (level == "medium") {
            band = 1;
        } else if (level == "hard") {
            band = 2;
        }
        if (band < 0) {
            malformed("unknown difficulty \"" + difficulty->text + "\"");
            continue;
        }
        Converted record;
        // An unrecognised category never causes a skip, because MapCategory falls back to General
        // Knowledge.
        record.category = questiondb::CategoryIndex(MapCategory(category->text));
        bool ok = true;
        bool badAnswer = false;
        // The question and the right answer were already checked to be strings, so badAnswer can
        // only come from a wrong answer.
        std::vector<const qjson::Value*> fieldTexts = {question, correct};
        for (const qjson::Value& wrong : incorrect->items) {
            fieldTexts.push_back(&wrong);
        }
        for (const qjson::Value* text : fieldTexts) {
            std::string latin1;
            if (!text->IsString()) {
                badAnswer = true;
                break;
            }
            // A ToField failure is counted as unmappable rather than malformed.
            if (!ToField(text->text, latin1)) {
                ok = false;
                break;
            }
            record.fields.push_back(latin1);
        }
        if (badAnswer) {
            malformed("a wrong answer is not a text");
            continue;
        }
        if (!ok) {
            ++result.skippedUnmappable;
            result.notes.push_back("record " + std::to_string(number) +
                                   ": a text is empty or has no Latin-1 spelling");
            continue;
        }
        const bool music = record.category == questiondb::kMusicCategory;
        // Hard Music records all get sub-level 5 and leave the turn counter untouched. Other
        // records alternate within their band, per category: easy 1, 2, 1…, medium 3, 4…, hard 5,
        // 6…. E.g. the third medium record of a category gets 1 + 2 + (2 % 2) = 3.
        if (band == 2 && music) {
            record.subLevel = 5;
        } else {
            record.subLevel = 1 + 2 * band + (turn[record.category][band]++ % 2);
        }
        ++result.perCategory[questiondb::kCategoryNames[static_cast<size_t>(record.category)]];
        ++result.imported;
        records.push_back(std::move(record));
    }

    // This fails only when every record was skipped; the counters and notes in result still say
    // why.
    if (records.empty()) {
        return fail("none of the " + std::to_string(results->items.size()) +
                    " records could be imported");
    }
    // stable_sort keeps export order among records with the same category and sub-level.
    std::stable_sort(records.begin(), records.end(), [](const Converted& a, const Converted& b) {
        return a.category != b.category ? a.category < b.category : a.subLevel < b.subLevel;
    });
    // source is overwritten, not appended to.
    source = "# Imported by questiondb import-opentdb. Review before use: questiondb check.\n";
    int category = -1;
    for (const Converted& record : records) {
        // A blank line and a category line open each run of one category, and the sort makes each
        // category a single run.
        if (record.category != category) {
            category = record.category;
            source += "\n" + qsource::CategoryLine(category) + "\n";
        }
        source += qsource::RecordLine(record.subLevel, record.fields) + "\n";
    }
    return true;
}

}  // namespace qimport

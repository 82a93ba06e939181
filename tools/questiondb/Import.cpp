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

struct CategoryMap {
    const char* exportName;  // compared case-insensitively
    const char* ours;
};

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

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Export text to Latin-1: entities decoded, typography made plain, spaces tidied.
bool ToField(const std::string& utf8, std::string& latin1) {
    std::u32string points;
    if (!qtext::DecodeUtf8(utf8, points)) {
        return false;
    }
    points = qtext::PlainTypography(qtext::DecodeHtmlEntities(points));
    std::u32string tidy;
    for (char32_t c : points) {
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
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            return false;
        }
    }
    return qtext::ToLatin1(tidy, latin1);
}

}  // namespace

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
    qjson::Value document;
    if (!qjson::Parse(json, document, error)) {
        return false;
    }
    const qjson::Value* results = document.Find("results");
    if (results == nullptr || results->kind != qjson::Value::Kind::Array) {
        if (error != nullptr) {
            *error = "no \"results\" array";
        }
        return false;
    }

    struct Converted {
        int category;
        int subLevel;
        std::vector<std::string> fields;
    };
    std::vector<Converted> records;
    // Each difficulty spreads over two sub-levels by turns, per category.
    int turn[questiondb::kCategoryCount][3] = {};

    for (const qjson::Value& item : results->items) {
        const qjson::Value* type = item.Find("type");
        const qjson::Value* difficulty = item.Find("difficulty");
        const qjson::Value* category = item.Find("category");
        const qjson::Value* question = item.Find("question");
        const qjson::Value* correct = item.Find("correct_answer");
        const qjson::Value* incorrect = item.Find("incorrect_answers");
        if (type != nullptr && type->IsString() && type->text == "boolean") {
            ++result.skippedTrueFalse;
            continue;
        }
        if (type == nullptr || !type->IsString() || type->text != "multiple" ||
            difficulty == nullptr || !difficulty->IsString() || category == nullptr ||
            !category->IsString() || question == nullptr || !question->IsString() ||
            correct == nullptr || !correct->IsString() || incorrect == nullptr ||
            incorrect->kind != qjson::Value::Kind::Array || incorrect->items.size() < 2 ||
            incorrect->items.size() > 3) {
            ++result.skippedMalformed;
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
            ++result.skippedMalformed;
            continue;
        }
        Converted record;
        record.category = questiondb::CategoryIndex(MapCategory(category->text));
        bool ok = true;
        bool malformed = false;
        std::vector<const qjson::Value*> texts = {question, correct};
        for (const qjson::Value& wrong : incorrect->items) {
            texts.push_back(&wrong);
        }
        for (const qjson::Value* text : texts) {
            std::string latin1;
            if (!text->IsString()) {
                malformed = true;
                break;
            }
            if (!ToField(text->text, latin1)) {
                ok = false;
                break;
            }
            record.fields.push_back(latin1);
        }
        if (malformed) {
            ++result.skippedMalformed;
            continue;
        }
        if (!ok) {
            ++result.skippedUnmappable;
            continue;
        }
        const bool music = record.category == questiondb::kMusicCategory;
        if (band == 2 && music) {
            record.subLevel = 5;
        } else {
            record.subLevel = 1 + 2 * band + (turn[record.category][band]++ % 2);
        }
        ++result.perCategory[questiondb::kCategoryNames[static_cast<size_t>(record.category)]];
        ++result.imported;
        records.push_back(std::move(record));
    }

    std::stable_sort(records.begin(), records.end(), [](const Converted& a, const Converted& b) {
        return a.category != b.category ? a.category < b.category : a.subLevel < b.subLevel;
    });
    source = "# Imported by questiondb import-opentdb. Review before use: questiondb check.\n";
    int category = -1;
    for (const Converted& record : records) {
        if (record.category != category) {
            category = record.category;
            source += "\n" + qsource::CategoryLine(category) + "\n";
        }
        source += qsource::RecordLine(record.subLevel, record.fields) + "\n";
    }
    return true;
}

}  // namespace qimport

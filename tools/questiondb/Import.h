// Conversion of a question export in the Open Trivia Database JSON layout
// ({"results":[{"type","difficulty","category","question","correct_answer",
// "incorrect_answers"}]}) into our question source.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qimport {

struct ImportResult {
    int imported = 0;
    int skippedTrueFalse = 0;   // true/false questions: the game needs three or four answers
    int skippedUnmappable = 0;  // a character with no Latin-1 spelling
    int skippedMalformed = 0;   // missing fields, unknown difficulty, wrong answer count
    std::map<std::string, int> perCategory;  // our category name -> records imported
    std::vector<std::string> notes;          // "record N: why it was skipped", one per record
    std::string encoding;                    // "" plain, "base64" or "URL" (decoded)
};

// Our category for an export category ("Entertainment: Music" -> "Music", "Sports" -> "Sport").
const char* MapCategory(const std::string& exportCategory);

// Converts the JSON text into source text (UTF-8). A leading byte-order mark is allowed, and
// exports made with the service's base64 or URL encodings are decoded. False with *error when
// the JSON itself is unreadable, has no "results" array, carries an error response code or holds
// no questions; single bad records are skipped, counted and explained in result.notes instead.
bool ConvertOpenTdb(const std::string& json, std::string& source, ImportResult& result,
                    std::string* error);

}  // namespace qimport

// Form give-aways: records whose right answer can be picked from the answers' form alone, without
// knowing the fact. Four rules, each applied to the question, the right answer and the wrong
// answers of one record (Latin-1):
//   word    the right answer is the only answer that shares a significant word with the
//           question (4 letters or more, not a stop word, compared without case or accents,
//           a plural folded to its singular: "bees" = "bee", "cities" = "city")
//   type    the right answer is the only numeric answer, or the only non-numeric one (numeric:
//           it begins with a digit, after an optional "-", "+" or currency sign)
//   length  the right answer is more than 1.8 times as long as the longest wrong answer, or less
//           than half as long as the shortest (in characters)
//   letter  the three wrong answers begin with the same letter and the right answer does not
//           (records with three wrong answers only; case and accents ignored)
// They are flags for the question writers, not faults: a fair question can trip one by chance.
#pragma once

#include <string>
#include <vector>

namespace qgiveaway {

inline constexpr size_t kMinWordLength = 4;
inline constexpr double kLongerThan = 1.8;
inline constexpr double kShorterThan = 0.5;

struct Flag {
    const char* rule;     // "word", "type", "length" or "letter"
    std::string message;  // UTF-8
};

// The rules `fields` (question, right answer, wrong answers) trips; none for fewer than two wrong
// answers.
std::vector<Flag> FlagRecord(const std::vector<std::string>& fields);

// The significant words of a text as the word rule compares them (folded, singular).
std::vector<std::string> SignificantWords(const std::string& latin1);

bool IsNumeric(const std::string& latin1);

}  // namespace qgiveaway

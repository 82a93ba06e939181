// Content rules for question records, so that every question fits the question panel and reads
// fairly with its answers shuffled.
#pragma once

#include <string>
#include <vector>

namespace qrules {

constexpr size_t kMaxQuestionLength = 100;
constexpr size_t kMaxAnswerLength = 30;
// Play shows records of three answers (4 fields) and four answers (5 fields).
constexpr size_t kMinFields = 4;
constexpr size_t kMaxFields = 5;

// Every rule a record (Latin-1 fields: question, correct answer, wrong answers) breaks, one
// message each (UTF-8).
std::vector<std::string> CheckRecord(const std::vector<std::string>& fields);

}  // namespace qrules

// Give-away checks for question records: patterns that let a player pick the correct answer
// without knowing it, because it looks different from the wrong ones.
#pragma once

#include <string>
#include <vector>

namespace qlint {

// The correct answer is a length outlier when it is at least this many times as long as every
// wrong answer (and a few characters longer than the longest, so "Van Gogh" against "Monet"
// passes).
constexpr double kLengthRatio = 1.6;
constexpr size_t kLengthMargin = 4;
// Words shorter than this are not compared between question and answers.
constexpr size_t kMinEchoWord = 4;
// Two words echo each other when one starts with the other, or they share this long a start.
constexpr size_t kEchoStem = 6;

// Every give-away pattern of a record (Latin-1 fields: question, correct answer, wrong answers),
// one message each (UTF-8): the correct answer as a length outlier, as the only answer that
// repeats a word of the question, as the only one with accented letters, or as the only one
// with (or without) a leading article.
std::vector<std::string> LintRecord(const std::vector<std::string>& fields);

}  // namespace qlint

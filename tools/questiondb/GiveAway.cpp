/*
 * Checks one question record for answers whose form alone gives the right one away. Text is folded
 * byte by byte to lower-case unaccented ASCII letters and digits by Plain, split into words by
 * SignificantWords, and compared as sets. FlagRecord then runs the word, type, length and letter
 * tests in that order on the question, the right answer and the wrong answers, adding one Flag per
 * test that trips, so a record gets between zero and four flags. All inputs are Latin-1 bytes;
 * only the messages are converted to UTF-8, through Quoted.
 */
#include "GiveAway.h"

#include <algorithm>
#include <set>

#include "Text.h"

namespace qgiveaway {

namespace {

// Words of four letters or more that any question may hold whatever its subject.
const std::set<std::string> kStopWords = {
    "about", "above",  "after", "again", "also",  "been",    "before", "being", "both",
    "could", "does",   "done",  "each",  "from",  "have",    "having", "here",  "into",
    "just",  "many",   "more",  "most",  "much",  "must",    "only",   "other", "over",
    "same",  "should", "some",  "such",  "than",  "that",    "their",  "them",  "then",
    "there", "these",  "they",  "this",  "those", "through", "under",  "until", "upon",
    "very",  "were",   "what",  "when",  "where", "which",   "while",  "whom",  "whose",
    "will",  "with",   "would", "your",  "name",  "named",   "called", "known",
};

// Lower case without accents: "É" and "e" compare equal.
char Plain(unsigned char c) {
    // Indexed by c - 0xc0, so it covers the 64 bytes 0xc0 to 0xff as two strings of 32; the
    // literal's terminating zero is never read.
    static const char kFolded[] =
        "aaaaaaaceeeeiiiidnooooo/ouuuuyts"
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    if (c >= 'A' && c <= 'Z') {
        return static_cast<char>(c + ('a' - 'A'));
    }
    // Bytes 0x80 to 0xbf fall through unchanged, and since IsAlnum rejects them they act as word
    // separators.
    if (c >= 0xc0) {
        return kFolded[c - 0xc0];
    }
    return static_cast<char>(c);
}

// Only folded output is tested here, so upper case never reaches it; anything that fails ends a
// word.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "cities" -> "city", "bees" -> "bee"; "glass" and "bus" are left alone.
std::string Singular(const std::string& word) {
    // The size > 4 test keeps short words such as "ties" out of this rule; "ties" then loses only
    // its "s" below and becomes "tie".
    if (word.size() > 4 && word.compare(word.size() - 3, 3, "ies") == 0) {
        return word.substr(0, word.size() - 3) + "y";
    }
    // The letter before the final 's' decides: words ending in "ss", "us" or "is" are kept whole,
    // so "glass", "bus" and "axis" are unchanged.
    if (word.size() >= 4 && word.back() == 's' && word[word.size() - 2] != 's' &&
        word[word.size() - 2] != 'u' && word[word.size() - 2] != 'i') {
        return word.substr(0, word.size() - 1);
    }
    return word;
}

// Answer words are singularized just as the question's were, so "city" in the question matches
// "Cities" in an answer.
bool SharesWord(const std::set<std::string>& question, const std::string& answer) {
    for (const std::string& word : SignificantWords(answer)) {
        if (question.count(word) != 0) {
            return true;
        }
    }
    return false;
}

// The first letter or digit, folded; 0 when there is none.
char FirstLetter(const std::string& latin1) {
    // Leading bytes that are neither letters nor digits, such as quote marks or spaces, are passed
    // over.
    for (const unsigned char c : latin1) {
        const char p = Plain(c);
        if (IsAlnum(p)) {
            return p;
        }
    }
    return 0;
}

std::string Quoted(const std::string& latin1) {
    return "\"" + qtext::Latin1ToUtf8(latin1) + "\"";
}

}  // namespace

// Words are folded before the length and stop-word tests and singularized after them. So "bees" is
// kept because it has four letters and is stored as "bee", while "others" passes the stop list and
// becomes "other".
std::vector<std::string> SignificantWords(const std::string& latin1) {
    std::vector<std::string> words;
    std::string word;
    // The appended space flushes a word that runs to the end of the text.
    for (const unsigned char c : latin1 + " ") {
        const char p = Plain(c);
        if (IsAlnum(p)) {
            word += p;
            continue;
        }
        if (word.size() >= kMinWordLength && kStopWords.count(word) == 0) {
            words.push_back(Singular(word));
        }
        word.clear();
    }
    return words;
}

bool IsNumeric(const std::string& latin1) {
    // Leading spaces are skipped; an empty text or one of spaces only is not numeric.
    size_t at = latin1.find_first_not_of(' ');
    if (at == std::string::npos) {
        return false;
    }
    const auto first = static_cast<unsigned char>(latin1[at]);
    // A sign or a currency sign (Latin-1 pound, cent and yen among them) may come first.
    if (first == '-' || first == '+' || first == '$' || first == 0xa2 || first == 0xa3 ||
        first == 0xa5) {
        // Only one sign is skipped, so "-$5" is not numeric, while "$12" and "12th" are.
        ++at;
    }
    return at < latin1.size() && latin1[at] >= '0' && latin1[at] <= '9';
}

std::vector<Flag> FlagRecord(const std::vector<std::string>& fields) {
    std::vector<Flag> flags;
    // Fewer than four fields means fewer than two wrong answers, and then no rule is tried.
    if (fields.size() < 4) {
        return flags;
    }
    const std::string& right = fields[1];
    const std::vector<std::string> wrong(fields.begin() + 2, fields.end());
    const std::string answer = "right answer " + Quoted(right);

    const std::vector<std::string> questionWords = SignificantWords(fields[0]);
    const std::set<std::string> question(questionWords.begin(), questionWords.end());
    // The word rule needs the right answer to share a word with the question and no wrong answer
    // to do so.
    if (SharesWord(question, right) &&
        std::none_of(wrong.begin(), wrong.end(),
                     [&](const std::string& w) { return SharesWord(question, w); })) {
        std::string shared;
        // Keeps the first of the right answer's words, in order, that the question holds.
        for (const std::string& word : SignificantWords(right)) {
            if (question.count(word) != 0 && shared.empty()) {
                shared = word;
            }
        }
        flags.push_back({"word", answer +
                                     " is the only answer that shares a word with the "
                                     "question (\"" +
                                     shared + "\")"});
    }

    const bool numeric = IsNumeric(right);
    // Trips when every wrong answer differs from the right one in being numeric, e.g. a right
    // answer "1969" against "July", "June" and "May".
    if (std::all_of(wrong.begin(), wrong.end(),
                    [&](const std::string& w) { return IsNumeric(w) != numeric; })) {
        flags.push_back({"type", answer + (numeric ? " is the only numeric answer"
                                                   : " is the only answer that is not a number")});
    }

    // Since at least two wrong answers exist here, SIZE_MAX is always replaced. Sizes count
    // Latin-1 bytes, one per character.
    size_t longest = 0;
    size_t shortest = SIZE_MAX;
    for (const std::string& w : wrong) {
        longest = std::max(longest, w.size());
        shortest = std::min(shortest, w.size());
    }
    const auto length = static_cast<double>(right.size());
    // Example: 19 characters against a longest wrong answer of 10 trips, since 19 > 18; 4 against
    // a shortest of 10 trips, since 4 < 5. The else makes the two tests exclusive, so at most one
    // length flag is added.
    if (length > kLongerThan * static_cast<double>(longest)) {
        flags.push_back({"length", answer + " has " + std::to_string(right.size()) +
                                       " characters, more than 1.8 times the longest wrong "
                                       "answer's " +
                                       std::to_string(longest)});
    } else if (length < kShorterThan * static_cast<double>(shortest)) {
        flags.push_back({"length", answer + " has " + std::to_string(right.size()) +
                                       " characters, less than half the shortest wrong "
                                       "answer's " +
                                       std::to_string(shortest)});
    }

    // The letter rule needs exactly three wrong answers. A right answer with no letter or digit at
    // all (0) also counts as differing.
    if (wrong.size() == 3) {
        const char letter = FirstLetter(wrong[0]);
        if (letter != 0 && FirstLetter(wrong[1]) == letter && FirstLetter(wrong[2]) == letter &&
            FirstLetter(right) != letter) {
            // Digits are shown as they are; only letters are put in upper case.
            const char shown =
                letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
            flags.push_back({"letter", "the wrong answers all begin with \"" +
                                           std::string(1, shown) + "\" and " + answer +
                                           " does not"});
        }
    }
    return flags;
}

}  // namespace qgiveaway

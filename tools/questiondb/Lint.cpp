/*
 * Finds give-away patterns in one question record of Latin-1 fields. LintRecord splits the record
 * into the question, the correct answer and the wrong answers. It then compares the correct answer
 * with the wrong ones on length, on words repeated from the question, on accented letters and on a
 * leading article. Words come from Words, which folds each byte with Plain and splits on anything
 * that is not a letter or digit. Echoes matches two words by a shared start, and words in
 * kStopWords never count on either side.
 */
#include "Lint.h"

#include <algorithm>
#include <set>

#include "Text.h"

namespace qlint {

namespace {

// Common question words that say nothing about the subject.
const std::set<std::string> kStopWords = {
    "what",   "which", "where", "when",  "whom", "whose", "does",  "have",    "with",
    "from",   "that",  "this",  "they",  "were", "into",  "many",  "much",    "called",
    "name",   "known", "first", "most",  "than", "there", "their", "these",   "those",
    "about",  "after", "being", "other", "also", "only",  "each",  "usually", "often",
    "made",   "make",  "used",  "word",  "term", "kind",  "type",  "part",    "famous",
    "played", "play",  "game",  "world", "year", "team",  "film",  "book",    "song",
};

const char* const kArticles[] = {"the ", "a ", "an "};

// Lower-case letters without accents, so "Épée" and "epee" compare equal.
char Plain(unsigned char c) {
    // Upper-case ASCII moves to lower case by adding 0x20, each byte from 0xc0 up is looked up in
    // this 64-entry table, and all other bytes come back unchanged.
    static const char kMap[] =
        "aaaaaaaceeeeiiiidnooooo/ouuuuyts"   // 0xc0-0xdf (folded below)
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // 0xe0-0xff
    if (c >= 'A' && c <= 'Z') {
        return static_cast<char>(c + 0x20);
    }
    if (c >= 0xc0) {
        return kMap[c - 0xc0];
    }
    return static_cast<char>(c);
}

std::vector<std::string> Words(const std::string& latin1) {
    std::vector<std::string> words;
    std::string word;
    // The appended space ends the last word, so a text that ends in a letter still yields that
    // word; any other non-alphanumeric byte splits words, so "Don't stop" gives "don", "t",
    // "stop".
    for (unsigned char c : latin1 + " ") {
        const char p = Plain(c);
        if ((p >= 'a' && p <= 'z') || (p >= '0' && p <= '9')) {
            word += p;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

bool Echoes(const std::string& a, const std::string& b) {
    // Words shorter than kMinEchoWord never echo. Otherwise the first min(shorter length,
    // kEchoStem) characters are compared: "paint" and "painter" share a 5-character start and
    // echo, while "chemistry" and "chemical" differ within their first 6 characters and do not.
    if (a.size() < kMinEchoWord || b.size() < kMinEchoWord) {
        return false;
    }
    const size_t shorter = std::min(a.size(), b.size());
    const size_t stem = std::min(shorter, kEchoStem);
    return a.compare(0, stem, b, 0, stem) == 0;
}

// The first word of the answer that echoes a word of the question, or "".
std::string EchoOf(const std::vector<std::string>& question, const std::string& answer) {
    for (const std::string& w : Words(answer)) {
        // Stop words are skipped on both sides, and the first answer word that echoes, in answer
        // order, is returned.
        if (kStopWords.count(w) != 0) {
            continue;
        }
        for (const std::string& q : question) {
            if (kStopWords.count(q) == 0 && Echoes(w, q)) {
                return w;
            }
        }
    }
    return "";
}

bool HasAccent(const std::string& latin1) {
    return std::any_of(latin1.begin(), latin1.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // The two excluded bytes are the Latin-1 multiplication and division signs, which are not
        // letters.
        return b >= 0xc0 && b != 0xd7 && b != 0xf7;
    });
}

bool HasArticle(const std::string& latin1) {
    const std::string folded = qtext::FoldLatin1(latin1);
    // rfind at position 0 tests for a prefix of the folded text, and the space in each article
    // keeps "anthem" or "theory" from matching.
    return std::any_of(std::begin(kArticles), std::end(kArticles),
                       [&](const char* article) { return folded.rfind(article, 0) == 0; });
}

std::string Quoted(const std::string& latin1) {
    return "\"" + qtext::Latin1ToUtf8(latin1) + "\"";
}

}  // namespace

std::vector<std::string> LintRecord(const std::vector<std::string>& fields) {
    std::vector<std::string> problems;
    // Without a question, a correct answer and at least one wrong answer there is nothing to
    // compare, so no problems are reported.
    if (fields.size() < 3) {
        return problems;
    }
    const std::string& correct = fields[1];
    const std::vector<std::string> wrong(fields.begin() + 2, fields.end());
    const std::string answer = "correct answer " + Quoted(correct);

    size_t longest = 0;
    for (const std::string& w : wrong) {
        longest = std::max(longest, w.size());
    }
    // Both tests must hold: with a longest wrong answer of 5 characters, the correct answer needs
    // 8 for the ratio and 9 for the margin, so "Van Gogh" (8) against "Monet" passes. longest > 0
    // keeps a set of all-empty wrong answers from flagging every correct answer.
    if (longest > 0 && correct.size() >= kLengthRatio * static_cast<double>(longest) &&
        correct.size() >= longest + kLengthMargin) {
        problems.push_back(answer + " is " + std::to_string(correct.size()) +
                           " characters against at most " + std::to_string(longest) +
                           " for the wrong answers: it stands out by length");
    }

    const std::vector<std::string> question = Words(fields[0]);
    const std::string echo = EchoOf(question, correct);
    // Reported only when no wrong answer echoes the question; if one does, the repetition gives
    // nothing away.
    if (!echo.empty() && std::none_of(wrong.begin(), wrong.end(), [&](const std::string& w) {
            return !EchoOf(question, w).empty();
        })) {
        problems.push_back(answer + " is the only answer that repeats a word of the question (\"" +
                           echo + "\")");
    }

    if (HasAccent(correct) && std::none_of(wrong.begin(), wrong.end(), HasAccent)) {
        problems.push_back(answer + " is the only answer with accented letters");
    }

    const size_t withArticle =
        static_cast<size_t>(std::count_if(wrong.begin(), wrong.end(), HasArticle));
    // Two mirror cases: the correct answer is the only one with an article, or the only one
    // without an article when every wrong answer has one.
    if (HasArticle(correct) && withArticle == 0) {
        problems.push_back(answer + " is the only answer with an article");
    } else if (!HasArticle(correct) && withArticle == wrong.size()) {
        problems.push_back(answer + " is the only answer without an article");
    }
    return problems;
}

}  // namespace qlint

/*
 * Checks one question record of Latin-1 fields against what the game needs to show it fairly.
 * CheckRecord first checks the field count. For each field it then checks emptiness, length,
 * spacing, NUL and control bytes, HTML leftovers, text that looks like UTF-8, time-sensitive
 * phrases and offensive words, and for answers, wording that relies on their order. Last, it looks
 * for answers that repeat after normalising. Phrase searches run on the FoldLatin1 form of the
 * text through HasPhrase, which finds word boundaries with IsWordChar.
 */
#include "Rules.h"

#include <cctype>
#include <set>

#include "Text.h"

namespace qrules {

namespace {

// Answers that only make sense in a fixed order; the game shuffles the answers.
const char* const kPositionalAnswers[] = {
    "all of the above", "none of the above", "all of these",  "none of these",
    "all of them",      "none of them",      "all the above", "both",
    "neither",          "both of them",      "both of these", "both of the above",
};

// Phrases that make a question depend on when it is asked ("recent" also as the start of a
// word). A few fixed names that contain "still" are no such thing.
const char* const kTimePhrases[] = {
    "currently",
    "this year",
    "last year",
    "next year",
    "the latest",
    "recent",
    "still",
    "nowadays",
    "at present",
    "at the moment",
    "to date",
    "incumbent",
    "current champion",
    "current holder",
    "current record",
    "reigning champion",
    "as of",
};
const char* const kStillNames[] = {"still life", "still game", "still water"};

// Words that have no place in a pub quiz, as whole words. Human review is the real check; this
// catches the obvious.
const char* const kOffensiveWords[] = {
    "fuck",  "fucking",  "fucked",   "shit",    "shitty",  "cunt",   "wank",   "wanker",
    "twat",  "bollocks", "bastard",  "bitch",   "bitches", "piss",   "pissed", "slut",
    "whore", "retard",   "retarded", "spastic", "nigger",  "faggot", "paki",
};

// Compares the text at the found position with each name, so "a still life" is excused while
// "still alive" is not.
bool IsStillName(const std::string& folded, size_t at) {
    for (const char* name : kStillNames) {
        if (folded.compare(at, std::string(name).size(), name) == 0) {
            return true;
        }
    }
    return false;
}

bool IsWordChar(unsigned char c) {
    // Bytes from 0xc0 up count as word characters, so an accented letter next to a phrase blocks
    // the match just as an ASCII letter would.
    return std::isalnum(c) != 0 || c >= 0xc0;
}

// True when `phrase` occurs in the folded text starting at a word boundary; with wholeWord it
// must also end at one.
bool HasPhrase(const std::string& folded, const std::string& phrase, bool wholeWord,
               size_t* at = nullptr) {
    size_t from = 0;
    // Tries every occurrence, moving on one byte after each rejected one: in "distilled, still"
    // the first "still" has a letter before it and is skipped, and the second matches.
    while ((from = folded.find(phrase, from)) != std::string::npos) {
        const bool startOk = from == 0 || !IsWordChar(static_cast<unsigned char>(folded[from - 1]));
        const size_t end = from + phrase.size();
        // Without wholeWord only the start must fall on a boundary, so "recent" also finds
        // "recently".
        const bool endOk = !wholeWord || end == folded.size() ||
                           !IsWordChar(static_cast<unsigned char>(folded[end]));
        if (startOk && endOk) {
            if (at != nullptr) {
                *at = from;
            }
            return true;
        }
        ++from;
    }
    return false;
}

// Answer text without surrounding spaces and final punctuation, folded.
std::string Normalised(const std::string& text) {
    std::string out = qtext::FoldLatin1(qtext::Trim(text));
    // Removing punctuation can leave spaces at the end, and those are removed too, so "both." and
    // "both !" give the same text.
    while (!out.empty() && (out.back() == '.' || out.back() == '!' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Latin-1 bytes that form valid multi-byte UTF-8: text converted twice or never.
bool LooksLikeUtf8(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        // One lead byte 0xc2–0xf4 followed by a continuation byte 0x80–0xbf is enough to report
        // the text.
        if (b >= 0xc2 && b <= 0xf4 && next >= 0x80 && next <= 0xbf) {
            return true;
        }
    }
    return false;
}

// The first HTML entity ("&amp;", "&#39;", "&#x27;") or tag ("<b>", "</i>", "<br/>") in the text,
// or nothing: exports carry them and the game would show them as typed.
std::string HtmlLeftover(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            size_t j = i + 1;
            // A numeric entity needs at least one digit (hex digits after x) and a closing ';':
            // "&#39;" and "&#x27;" are reported, "&#;" and "&#39" are not.
            if (j < text.size() && text[j] == '#') {
                ++j;
                const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
                j += hex ? 1 : 0;
                const size_t digits = j;
                while (j < text.size() &&
                       (hex ? std::isxdigit(static_cast<unsigned char>(text[j]))
                            : std::isdigit(static_cast<unsigned char>(text[j])))) {
                    ++j;
                }
                if (j > digits && j < text.size() && text[j] == ';') {
                    return text.substr(i, j + 1 - i);
                }
            } else {
                while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) {
                    ++j;
                }
                // A named entity needs at least two letters or digits before ';', so "&lt;" is
                // reported but "&a;" and the lone "&" in "Food & Drink" are not.
                if (j > i + 2 && j < text.size() && text[j] == ';') {
                    return text.substr(i, j + 1 - i);
                }
            }
        } else if (text[i] == '<') {
            size_t j = i + 1;
            j += j < text.size() && text[j] == '/' ? 1 : 0;
            // A tag is '<', an optional '/', a letter and any later '>': "<br/>" is found, while
            // "3 < 4" is not because a space follows '<'.
            if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) {
                const size_t close = text.find('>', j);
                if (close != std::string::npos) {
                    return text.substr(i, close + 1 - i);
                }
            }
        }
    }
    return {};
}

std::string Quoted(const std::string& latin1) {
    return "\"" + qtext::Latin1ToUtf8(latin1) + "\"";
}

}  // namespace

std::vector<std::string> CheckRecord(const std::vector<std::string>& fields) {
    std::vector<std::string> problems;
    // A wrong field count is reported but does not stop the per-field checks below.
    if (fields.size() < kMinFields || fields.size() > kMaxFields) {
        problems.push_back("has " + std::to_string(fields.size()) +
                           " fields; play shows records of a question and 3 or 4 answers");
    }
    for (size_t f = 0; f < fields.size(); ++f) {
        const std::string& text = fields[f];
        const std::string what = f == 0 ? std::string("question")
                                        : (f == 1 ? std::string("correct answer")
                                                  : "wrong answer " + std::to_string(f - 1));
        const size_t limit = f == 0 ? kMaxQuestionLength : kMaxAnswerLength;
        // An empty or all-space field is reported once and skips every other check, which also
        // keeps front() and back() off an empty string.
        if (qtext::Trim(text).empty()) {
            problems.push_back(what + " is empty");
            continue;
        }
        if (text.size() > limit) {
            problems.push_back(what + " " + Quoted(text) + " has " + std::to_string(text.size()) +
                               " characters; at most " + std::to_string(limit));
        }
        if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos) {
            problems.push_back(what + " " + Quoted(text) + " has stray spaces");
        }
        if (text.find('\0') != std::string::npos) {
            problems.push_back(what + " holds a NUL byte; the game shows only the text before it");
        }
        if (const std::string html = HtmlLeftover(text); !html.empty()) {
            problems.push_back(what + " " + Quoted(text) + " holds HTML \"" +
                               qtext::Latin1ToUtf8(html) + "\", which the game shows as typed");
        }
        // Only the first control byte of a field is named; NUL is skipped here because it has its
        // own message above.
        for (unsigned char c : text) {
            if (c == 0) {
                continue;  // reported above
            }
            if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
                problems.push_back(what + " holds the control character " +
                                   qtext::CodePointName(c));
                break;
            }
        }
        if (LooksLikeUtf8(text)) {
            problems.push_back(what + " " + Quoted(text) + " looks like UTF-8, not Latin-1");
        }
        const std::string folded = qtext::FoldLatin1(text);
        for (const char* phrase : kTimePhrases) {
            size_t at = 0;
            // "recent" matches as the start of any word, and every other phrase must be a whole
            // word; only the first phrase found in a field is reported.
            const bool wholeWord = std::string(phrase) != "recent";
            if (HasPhrase(folded, phrase, wholeWord, &at) &&
                !(std::string(phrase) == "still" && IsStillName(folded, at))) {
                problems.push_back(what + " " + Quoted(text) + " is time-sensitive (\"" + phrase +
                                   "\")");
                break;
            }
        }
        for (const char* word : kOffensiveWords) {
            if (HasPhrase(folded, word, true)) {
                problems.push_back(what + " " + Quoted(text) + " uses offensive language");
                break;
            }
        }
        // Field 0 is the question, so only answers are tested for order-dependent wording, after
        // Normalised so that trailing punctuation cannot hide a match.
        if (f >= 1) {
            const std::string answer = Normalised(text);
            for (const char* positional : kPositionalAnswers) {
                if (answer == positional) {
                    problems.push_back(what + " " + Quoted(text) +
                                       " depends on the answers' order, which is shuffled");
                    break;
                }
            }
        }
    }
    // Each answer's normal form is inserted in turn, and a failed insert means an earlier answer
    // had the same form, so only the later copies are reported; empty answers are skipped because
    // they were already reported as empty.
    std::set<std::string> seen;
    for (size_t f = 1; f < fields.size(); ++f) {
        const std::string answer = Normalised(fields[f]);
        if (!answer.empty() && !seen.insert(answer).second) {
            problems.push_back("answer " + Quoted(fields[f]) + " is repeated");
        }
    }
    return problems;
}

}  // namespace qrules

/*
 * Reads the tab-separated question sources line by line into Records, then turns accepted records
 * into database groups, and formats records and category headers back into source lines.
 * ReadSource carries the current category from line to line: an "@category" line sets it, and
 * every record line after it belongs to that category until the next header. An unknown name sets
 * it to -1, so the records that follow are refused until a valid header appears. Each fault is
 * appended as "file:line: message" and reading goes on, so one run reports every fault. Field
 * texts arrive as UTF-8 and are stored as Latin-1 through the qtext conversions, and RecordLine
 * converts them back.
 */
#include "Source.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "Text.h"

namespace qsource {

namespace {

// Splits at every tab and keeps empty columns: a line with no tab gives one part, and "a\t\tb"
// gives three parts with an empty middle one, so a doubled tab counts as an extra column instead
// of being merged.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Latin-1 characters the question font cannot draw (C0 and C1 controls, DEL).
bool IsControl(char32_t c) {
    // The C0 range is U+0000..U+001F and the C1 range with DEL is U+007F..U+009F; the code points
    // are checked after decoding, so a UTF-8 encoded C1 character is caught as well.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

}  // namespace

void ReadSource(const std::string& path, std::vector<Record>& records,
                std::vector<std::string>& errors) {
    // Binary mode passes line endings through unchanged; a CRLF file's trailing "\r" is removed
    // line by line below.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back(path + ": cannot open");
        return;
    }
    // -1 means no usable category yet; an unknown "@category" name also sets it back to -1.
    int category = -1;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Built before any skip, so comment and blank lines still count toward the reported line
        // number.
        const std::string where = path + ":" + std::to_string(lineNumber);
        auto fault = [&](const std::string& message) { errors.push_back(where + ": " + message); };
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only on the first line, a UTF-8 byte-order mark is removed before the blank and comment
        // tests, so a file that starts with one still reads its first header.
        if (lineNumber == 1 && line.compare(0, 3, "\xef\xbb\xbf") == 0) {
            line.erase(0, 3);
        }
        // A blank line holds only spaces and tabs; a comment needs '#' as its very first byte.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') {
            continue;
        }
        std::u32string points;
        size_t badAt = 0;
        // The whole line is validated once here; badAt is a zero-based byte offset and is reported
        // one-based.
        if (!qtext::DecodeUtf8(line, points, &badAt)) {
            fault("not valid UTF-8 (byte " + std::to_string(badAt + 1) + ")");
            continue;
        }
        if (line[0] == '@') {
            const std::vector<std::string> parts = SplitTabs(line);
            // Exactly two parts means exactly one tab, so "@category\tSport\t" (three parts) and a
            // misspelt keyword are both refused.
            if (parts[0] != "@category" || parts.size() != 2) {
                fault("expected \"@category<TAB>NAME\"");
                continue;
            }
            // An unknown name is reported but still overwrites category with -1, so following
            // records fault as "before a valid @category" rather than joining the previous
            // category.
            category = questiondb::CategoryIndex(parts[1]);
            if (category < 0) {
                fault("unknown category \"" + parts[1] + "\"");
            }
            continue;
        }
        if (category < 0) {
            fault("record before a valid \"@category\" line");
            continue;
        }
        const std::vector<std::string> parts = SplitTabs(line);
        // Five or six columns: the sub-level followed by four or five texts, which is the 4..5
        // field range play accepts once the sub-level is dropped.
        if (parts.size() < 5 || parts.size() > 6) {
            fault(
                "expected SUBLEVEL, QUESTION, CORRECT ANSWER and two or three wrong answers "
                "separated by tabs; found " +
                std::to_string(parts.size()) + " columns");
            continue;
        }
        const int maxSubLevel = questiondb::MaxSubLevelOf(category);
        // Only a single digit from '1' to '0' + maxSubLevel is accepted; with a maximum of 5, "0",
        // "6" and "10" are all refused.
        if (parts[0].size() != 1 || parts[0][0] < '1' || parts[0][0] > '0' + maxSubLevel) {
            fault("sub-level \"" + parts[0] + "\" is not 1.." + std::to_string(maxSubLevel));
            continue;
        }
        Record record;
        record.category = category;
        record.subLevel = parts[0][0] - '0';
        record.where = where;
        bool ok = true;
        // The loop stops at the first bad field, so one record reports at most one field fault and
        // is then dropped whole.
        for (size_t f = 1; f < parts.size() && ok; ++f) {
            std::u32string text;
            // The result is not checked because the whole line already decoded; a tab is ASCII and
            // cannot sit inside a multi-byte sequence, so each column is valid on its own.
            qtext::DecodeUtf8(parts[f], text);
            std::string latin1;
            char32_t bad = 0;
            // Trim removes only spaces, so a field made only of spaces counts as empty.
            if (qtext::Trim(parts[f]).empty()) {
                fault(f == 1 ? "empty question" : "empty answer");
                ok = false;
            } else if (!qtext::ToLatin1(text, latin1, &bad)) {
                fault("character " + qtext::CodePointName(bad) + " (" + qtext::EncodeUtf8({bad}) +
                      ") is outside Latin-1 in \"" + parts[f] + "\"");
                ok = false;
            } else if (std::any_of(text.begin(), text.end(), IsControl)) {
                fault("control character in \"" + parts[f] + "\"");
                ok = false;
            } else {
                record.fields.push_back(latin1);
            }
        }
        // A record with any bad field is left out, but the reader carries on with the next line.
        if (ok) {
            records.push_back(std::move(record));
        }
    }
    // bad() separates a real read failure from the normal end of file, which only sets eof and
    // fail.
    if (in.bad()) {
        errors.push_back(path + ": read error");
    }
}

std::vector<questiondb::Group> GroupRecords(const std::vector<Record>& records) {
    std::map<std::pair<int, int>, questiondb::Group> groups;
    for (const Record& record : records) {
        // operator[] creates a group the first time a (category, sub-level) pair appears; its name
        // is set only then.
        questiondb::Group& group = groups[{record.category, record.subLevel}];
        if (group.name.empty()) {
            group.name = questiondb::GroupName(
                questiondb::kCategoryNames[static_cast<size_t>(record.category)], record.subLevel);
        }
        group.records.push_back(record.fields);
    }
    std::vector<questiondb::Group> out;
    // std::map iterates in ascending (category, sub-level) order, which gives the group order the
    // header promises.
    for (auto& [key, group] : groups) {
        out.push_back(std::move(group));
    }
    return out;
}

// The sub-level is printed as plain decimal, matching the single-digit column ReadSource reads,
// and each Latin-1 byte becomes one code point in the UTF-8 text.
std::string RecordLine(int subLevel, const std::vector<std::string>& latin1Fields) {
    std::string line = std::to_string(subLevel);
    for (const std::string& field : latin1Fields) {
        line += '\t';
        line += qtext::Latin1ToUtf8(field);
    }
    return line;
}

// category is used as an index without a range check, so the caller must pass a valid category
// index.
std::string CategoryLine(int category) {
    return std::string("@category\t") + questiondb::kCategoryNames[static_cast<size_t>(category)];
}

}  // namespace qsource

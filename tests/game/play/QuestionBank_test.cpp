/*
 * Checks how QuestionBank loads scrambled question databases and selects records. A file is a key
 * length and key followed by the scrambled body; the body, built with PutInt and PutText, holds a
 * group count, then per group a name and a question count, and per question a field count and its
 * texts. Select and SelectAt make one record current, read back through FieldCount and Field, and
 * a failed selection keeps the previous one. Failed loads leave the bank empty and, through Load,
 * write a report to output/error.txt in the working directory, which each test points at its own
 * scratch directory.
 */
#include "game/play/QuestionBank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuestionFixture.h"
#include "game/play/QuestionDatabase.h"
#include "support/TestSupport.h"

namespace {

using fixture::PutInt;
using fixture::PutText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

// Two groups: [Sport][3] with a three-answer and a four-answer question (Latin-1 text), and
// [Music][1] with one question.
std::vector<uint8_t> SmallBody() {
    // Every text is a length-prefixed byte string, so the empty answer below has length 0 and
    // still counts as a field.
    std::vector<uint8_t> body;
    PutInt(body, 2);
    PutText(body, "[Sport][3]");
    PutInt(body, 2);
    PutInt(body, 4);
    PutText(body, "Which country won the 1966 World Cup?");
    PutText(body, "England");
    PutText(body, "Brazil");
    PutText(body, "West Germany");
    // Five fields: the question and four answers, one of them empty.
    PutInt(body, 5);
    PutText(body, "Caf\xe9 price?");
    PutText(body,
            "\xa3"
            "1");
    PutText(body, "");
    PutText(body, "2p");
    PutText(body, "3p");
    PutText(body, "[Music][1]");
    PutInt(body, 1);
    PutInt(body, 3);
    PutText(body, "Q");
    PutText(body, "A");
    PutText(body, "B");
    return body;
}

// Scrambled with the fixture key, which the loader reads from the file itself, so the password
// passed to Load plays no part for plain files.
std::vector<uint8_t> SmallFile() {
    return fixture::Scramble(SmallBody(), fixture::TestKey());
}

class QuestionBankTest : public ::testing::Test {
protected:
    ScratchDir dir{"questionbank"};
    // Declared after dir because it changes into dir's path, and members are built in declaration
    // order.
    WorkingDirectory cwd{dir.Path()};

    // Returns an empty string when no report was written, so tests can assert that a load produced
    // none.
    std::string ErrorLog() {
        const std::string path = dir.File("output/error.txt");
        return std::filesystem::exists(path) ? testsupport::ReadText(path) : std::string();
    }
};

// Before any Select there is no current record: FieldCount is 0 and Field returns nullptr.
TEST_F(QuestionBankTest, LoadsPlainFileAndSelectsRecords) {
    testsupport::WriteBytes(dir.File("DataFile"), SmallFile());
    QuestionBank bank;
    ASSERT_TRUE(bank.Load(dir.File("DataFile").c_str(), "ignored for plain files"));
    EXPECT_EQ(bank.GroupCount(), 2);
    EXPECT_EQ(bank.TotalQuestions(), 3);
    EXPECT_EQ(bank.Count("[Sport][3]"), 2);
    EXPECT_EQ(bank.Count("[Music][1]"), 1);
    EXPECT_EQ(bank.FieldCount(), 0);
    EXPECT_EQ(bank.Field(0), nullptr);

    ASSERT_TRUE(bank.Select("[Sport][3]", 1));
    ASSERT_EQ(bank.FieldCount(), 5);
    EXPECT_STREQ(bank.Field(0), "Caf\xe9 price?");
    EXPECT_STREQ(bank.Field(1),
                 "\xa3"
                 "1");
    EXPECT_STREQ(bank.Field(2), "");
    EXPECT_STREQ(bank.Field(4), "3p");
    // Indexes outside 0..FieldCount-1 return nullptr at either end.
    EXPECT_EQ(bank.Field(5), nullptr);
    EXPECT_EQ(bank.Field(-1), nullptr);

    ASSERT_TRUE(bank.Select("[Sport][3]", 0));
    ASSERT_EQ(bank.FieldCount(), 4);
    EXPECT_STREQ(bank.Field(0), "Which country won the 1966 World Cup?");
    EXPECT_STREQ(bank.Field(3), "West Germany");

    ASSERT_TRUE(bank.Select("[Music][1]", 0));
    EXPECT_STREQ(bank.Field(1), "A");
    EXPECT_TRUE(ErrorLog().empty());
}

// Records of varying size in several groups: each one is reached by its own stored place, and
// a repeated group name finds the first group of that name.
TEST_F(QuestionBankTest, EveryRecordOfEveryGroupIsSelectedDirectly) {
    // Group g holds 37+g records; record i has its id, a filler of i*7%50 bytes and i%4 extra
    // answers, so record 5 carries 35 filler bytes and 3 fields. Group 3 reuses the name
    // [Group][0], so no group is named [Group][3].
    std::vector<questiondb::Group> groups;
    for (int g = 0; g < 4; ++g) {
        questiondb::Group group;
        group.name = g == 3 ? "[Group][0]" : "[Group][" + std::to_string(g) + "]";
        for (int i = 0; i < 37 + g; ++i) {
            std::vector<std::string> record = {std::to_string(g) + "/" + std::to_string(i),
                                               std::string(static_cast<size_t>(i * 7 % 50), 'x')};
            for (int extra = 0; extra < i % 4; ++extra) {
                record.push_back("wrong " + std::to_string(extra));
            }
            group.records.push_back(record);
        }
        groups.push_back(group);
    }
    QuestionBank bank;
    // A null error pointer is accepted when the caller wants no message.
    ASSERT_TRUE(bank.LoadBytes(questiondb::WriteDatabase(groups, fixture::TestKey()), nullptr));
    ASSERT_EQ(bank.GroupCount(), 4);
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < 37 + g; ++i) {
            SCOPED_TRACE(testing::Message() << "group " << g << " record " << i);
            ASSERT_TRUE(bank.SelectAt(g, i));
            EXPECT_EQ(std::string(bank.Field(0)), std::to_string(g) + "/" + std::to_string(i));
            EXPECT_EQ(bank.FieldCount(), 2 + i % 4);
        }
        // One past the last record is refused.
        EXPECT_FALSE(bank.SelectAt(g, 37 + g));
    }
    // The repeated name resolves to index 0, the earlier group; a null name finds nothing.
    EXPECT_EQ(bank.FindGroup("[Group][0]"), 0);
    EXPECT_EQ(bank.FindGroup("[Group][2]"), 2);
    EXPECT_EQ(bank.FindGroup("[Group][3]"), -1);
    EXPECT_EQ(bank.FindGroup(nullptr), -1);
    // By name, [Group][0] means group 0, whose last record is 36.
    ASSERT_TRUE(bank.Select("[Group][0]", 36));
    EXPECT_STREQ(bank.Field(0), "0/36");
}

TEST_F(QuestionBankTest, GroupNamesAreComparedExactly) {
    QuestionBank bank;
    ASSERT_TRUE(bank.LoadBytes(SmallFile(), nullptr));
    // The current record is set first, so the checks below can show that failed selections do not
    // change it.
    ASSERT_TRUE(bank.Select("[Music][1]", 0));
    // Case changes, a trailing space, a prefix, a bare word, an empty name and two names joined
    // all fail, so only the exact whole name matches.
    for (const char* name : {"[sport][3]", "[Sport][3] ", "[Sport][", "Sport", "[SPORT][3]", "",
                             "[Sport][3][Music][1]"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bank.Count(name), 0);
        EXPECT_FALSE(bank.Select(name, 0));
    }
    EXPECT_EQ(bank.Count(nullptr), 0);
    EXPECT_FALSE(bank.Select(nullptr, 0));
    // Failed selections leave the current question alone.
    EXPECT_FALSE(bank.Select("[Sport][3]", 2));
    EXPECT_FALSE(bank.Select("[Sport][3]", -1));
    // Index 2 is one past the two [Sport][3] records; the bank still shows the three-field
    // [Music][1] question.
    ASSERT_EQ(bank.FieldCount(), 3);
    EXPECT_STREQ(bank.Field(0), "Q");
}

TEST_F(QuestionBankTest, BodyIsUnscrambledWithTheFilesOwnKey) {
    // The writer and the hand-made file agree byte for byte.
    EXPECT_EQ(questiondb::WriteDatabase({{"[Music][1]", {{"Q", "A", "B"}}}}, fixture::TestKey()),
              [] {
                  // Hand-built counterpart: one group, one question of three fields, scrambled
                  // with the same key.
                  std::vector<uint8_t> body;
                  PutInt(body, 1);
                  PutText(body, "[Music][1]");
                  PutInt(body, 1);
                  PutInt(body, 3);
                  PutText(body, "Q");
                  PutText(body, "A");
                  PutText(body, "B");
                  return fixture::Scramble(body, fixture::TestKey());
              }());

    // Keys of the shortest and longest lengths, and one longer than the body.
    for (size_t length : {size_t{1}, size_t{2}, size_t{200}, size_t{8191}}) {
        SCOPED_TRACE(length);
        // Key bytes follow i*37+11 modulo 256; 1 and 8191 are the shortest and longest accepted
        // lengths, and 8191 is longer than the whole body.
        std::vector<uint8_t> key(length);
        for (size_t i = 0; i < length; ++i) {
            key[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        const std::vector<uint8_t> file = fixture::Scramble(SmallBody(), key);
        QuestionBank bank;
        std::string error;
        ASSERT_TRUE(bank.LoadBytes(file, &error)) << error;
        ASSERT_TRUE(bank.Select("[Sport][3]", 1));
        EXPECT_STREQ(bank.Field(1),
                     "\xa3"
                     "1");
    }

    // The same body read with no unscrambling is rejected (a plain body is not a database).
    std::vector<uint8_t> unscrambled;
    // Same layout as a real file, key length 3 and three key bytes, but the body after them is
    // left unscrambled.
    PutInt(unscrambled, 3);
    unscrambled.insert(unscrambled.end(), {0x10, 0x20, 0x30});
    const std::vector<uint8_t> body = SmallBody();
    unscrambled.insert(unscrambled.end(), body.begin(), body.end());
    QuestionBank bank;
    EXPECT_FALSE(bank.LoadBytes(unscrambled, nullptr));
}

TEST_F(QuestionBankTest, GroupCountAbove255ReadsTheFirst255Groups) {
    std::vector<uint8_t> body;
    // The stored count says 300 but only 255 groups are written; the loader stops after 255 and
    // reads nothing further.
    PutInt(body, 300);
    for (int g = 0; g < 255; ++g) {
        PutText(body, "[G][" + std::to_string(g) + "]");
        PutInt(body, 1);
        PutInt(body, 1);
        PutText(body, "question " + std::to_string(g));
    }
    // The 45 surplus groups are never read, so whatever follows does not matter.
    body.insert(body.end(), {0xff, 0xff, 0xff, 0x7f, 0x01});
    QuestionBank bank;
    std::string error;
    ASSERT_TRUE(bank.LoadBytes(fixture::Scramble(body, fixture::TestKey()), &error)) << error;
    // Each of the 255 groups has one single-field question, hence both totals are 255.
    EXPECT_EQ(bank.GroupCount(), 255);
    EXPECT_EQ(bank.TotalQuestions(), 255);
    EXPECT_EQ(bank.Count("[G][254]"), 1);
    ASSERT_TRUE(bank.Select("[G][254]", 0));
    EXPECT_STREQ(bank.Field(0), "question 254");
}

TEST_F(QuestionBankTest, EmptyGroupsAndRepeatedNames) {
    std::vector<uint8_t> body;
    // Three groups: [Sport][1] with no questions, then two groups named [Sport][2], the second
    // holding a zero-field question followed by a one-field question.
    PutInt(body, 3);
    PutText(body, "[Sport][1]");
    PutInt(body, 0);
    PutText(body, "[Sport][2]");
    PutInt(body, 1);
    PutInt(body, 1);
    PutText(body, "first");
    PutText(body, "[Sport][2]");
    PutInt(body, 2);
    PutInt(body, 0);
    PutInt(body, 1);
    PutText(body, "second");
    QuestionBank bank;
    ASSERT_TRUE(bank.LoadBytes(fixture::Scramble(body, fixture::TestKey()), nullptr));
    EXPECT_EQ(bank.Count("[Sport][1]"), 0);
    EXPECT_FALSE(bank.Select("[Sport][1]", 0));
    // By name only the first [Sport][2] counts; the second is reachable only by index.
    EXPECT_EQ(bank.Count("[Sport][2]"), 1) << "the first group of a name wins";
    ASSERT_TRUE(bank.Select("[Sport][2]", 0));
    EXPECT_STREQ(bank.Field(0), "first");
    ASSERT_TRUE(bank.SelectAt(2, 1));
    EXPECT_STREQ(bank.Field(0), "second");
    ASSERT_TRUE(bank.SelectAt(2, 0));
    EXPECT_EQ(bank.FieldCount(), 0);
    // 0 + 1 + 2 questions; the zero-field record counts too.
    EXPECT_EQ(bank.TotalQuestions(), 3);
}

TEST_F(QuestionBankTest, EveryTruncationFailsCleanly) {
    const std::vector<uint8_t> file = SmallFile();
    // Every prefix shorter than the full file, from 0 bytes up, must fail with a message and leave
    // nothing loaded.
    for (size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        QuestionBank bank;
        std::string error;
        EXPECT_FALSE(
            bank.LoadBytes(std::vector<uint8_t>(file.begin(), file.begin() + size), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(bank.GroupCount(), 0);
        EXPECT_EQ(bank.Count("[Music][1]"), 0);
    }
    // Through Load, the failure is reported.
    testsupport::WriteBytes(dir.File("cut"), std::vector<uint8_t>(file.begin(), file.end() - 3));
    QuestionBank bank;
    EXPECT_FALSE(bank.Load(dir.File("cut").c_str(), ""));
    EXPECT_NE(ErrorLog().find("[ QuestionBank ]"), std::string::npos) << ErrorLog();
    EXPECT_NE(ErrorLog().find("past the end"), std::string::npos) << ErrorLog();
}

// A body with one group and one record, with one length replaced by a hostile value.
struct HostileCase {
    const char* what;
    int32_t groupCount;
    int32_t nameLength;
    int32_t questionCount;
    int32_t fieldCount;
    int32_t fieldLength;
    const char* expected;  // part of the error text
};

TEST_F(QuestionBankTest, HostileLengthsFailWithAReport) {
    // Worked cases: name length 200 asks for more bytes than remain; field length 6 needs one byte
    // more than the five that follow. A group count of 2 makes the loader read group 1's name
    // length from the leftover text bytes, and huge counts are caught as running past the end.
    const HostileCase cases[] = {
        {"group count 0", 0, 10, 1, 1, 1, "group count 0"},
        {"negative group count", -5, 10, 1, 1, 1, "group count -5"},
        {"more groups than stored", 2, 10, 1, 1, 1, "group 1: name length"},
        {"empty name", 1, 0, 1, 1, 1, "name length 0"},
        {"name of 256", 1, 256, 1, 1, 1, "name length 256"},
        {"name past the end", 1, 200, 1, 1, 1, "name past the end"},
        {"negative name length", 1, -1, 1, 1, 1, "name length -1"},
        {"negative question count", 1, 10, -1, 1, 1, "question count -1"},
        {"huge question count", 1, 10, 0x7fffffff, 1, 1, "past the end"},
        {"negative field count", 1, 10, 1, -2, 1, "negative field count"},
        {"huge field count", 1, 10, 1, 0x7fffffff, 1, "past the end"},
        {"negative field length", 1, 10, 1, 1, -4, "negative field length"},
        {"field length past the end", 1, 10, 1, 1, 6, "field text past the end"},
        {"largest field length", 1, 10, 1, 1, 0x7fffffff, "field text past the end"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> body;
        PutInt(body, c.groupCount);
        PutInt(body, c.nameLength);
        const std::string name = "[Sport][1]";
        body.insert(body.end(), name.begin(), name.end());
        PutInt(body, c.questionCount);
        PutInt(body, c.fieldCount);
        PutInt(body, c.fieldLength);
        body.insert(body.end(), {'a', 'b', 'c', 'd', 'e'});
        testsupport::WriteBytes(dir.File("hostile"), fixture::Scramble(body, fixture::TestKey()));
        // The log is removed per case so the search only sees this case's report.
        std::filesystem::remove(dir.File("output/error.txt"));
        QuestionBank bank;
        EXPECT_FALSE(bank.Load(dir.File("hostile").c_str(), ""));
        EXPECT_EQ(bank.GroupCount(), 0);
        EXPECT_NE(ErrorLog().find(c.expected), std::string::npos) << ErrorLog();
    }
}

TEST_F(QuestionBankTest, KeyLengthOutsideTheRangeFailsWithAReport) {
    // The file is padded to 9000 bytes after the length, more than 8192, so each failure comes
    // from the range check and not from a short file; the report shows the length as a signed
    // number, so 0x80000000 appears as its negative value.
    const int32_t lengths[] = {0, -1, 8192, 0x7fffffff, static_cast<int32_t>(0x80000000u)};
    for (int32_t length : lengths) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> file;
        PutInt(file, length);
        file.resize(4 + 9000, 0x11);
        testsupport::WriteBytes(dir.File("badkey"), file);
        std::filesystem::remove(dir.File("output/error.txt"));
        QuestionBank bank;
        EXPECT_FALSE(bank.Load(dir.File("badkey").c_str(), ""));
        EXPECT_NE(ErrorLog().find("key length " + std::to_string(length)), std::string::npos)
            << ErrorLog();
    }
    // A key that runs past the end of the file.
    std::vector<uint8_t> file;
    // Key length 100, but only 46 bytes follow the length field.
    PutInt(file, 100);
    file.resize(50, 1);
    QuestionBank bank;
    std::string error;
    EXPECT_FALSE(bank.LoadBytes(file, &error));
    EXPECT_NE(error.find("key runs past the end"), std::string::npos) << error;
}

TEST_F(QuestionBankTest, MissingEmptyAndOddPathsFail) {
    testsupport::WriteBytes(dir.File("empty"), {});
    std::filesystem::create_directories(dir.File("folder"));
    QuestionBank bank;
    // A null path, a missing file, an empty file, a directory and an empty path must all fail.
    EXPECT_FALSE(bank.Load(nullptr, ""));
    EXPECT_FALSE(bank.Load(dir.File("missing").c_str(), ""));
    EXPECT_NE(ErrorLog().find("missing"), std::string::npos) << ErrorLog();
    EXPECT_FALSE(bank.Load(dir.File("empty").c_str(), ""));
    EXPECT_NE(ErrorLog().find("is empty"), std::string::npos) << ErrorLog();
    EXPECT_FALSE(bank.Load(dir.File("folder").c_str(), ""));
    EXPECT_FALSE(bank.Load("", nullptr));

    // A failed load after a good one leaves an empty bank, not the old one.
    testsupport::WriteBytes(dir.File("DataFile"), SmallFile());
    // A null password is accepted for a plain file.
    ASSERT_TRUE(bank.Load(dir.File("DataFile").c_str(), nullptr));
    ASSERT_TRUE(bank.Select("[Music][1]", 0));
    // The failed load drops both the groups and the current record of the earlier success.
    EXPECT_FALSE(bank.Load(dir.File("missing").c_str(), nullptr));
    EXPECT_EQ(bank.Count("[Music][1]"), 0);
    EXPECT_EQ(bank.FieldCount(), 0);
}

}  // namespace

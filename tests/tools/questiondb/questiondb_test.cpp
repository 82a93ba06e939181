// The questiondb tool, run as a program on small sources and databases.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::RunCommand;
using testsupport::ScratchDir;
using testsupport::WriteBytes;
using testsupport::WriteText;

// GB_SOURCE_DIR is supplied by the build. The trailing slash lets fixture names be appended
// directly.
const std::string kFixtures = std::string(GB_SOURCE_DIR) + "/tests/tools/questiondb/fixtures/";

// Runs questiondb with the arguments; standard error is folded into *output.
int Tool(const std::string& arguments, std::string* output = nullptr) {
    // When the caller passes no output pointer, the output goes to this local string, so
    // RunCommand always has somewhere to write.
    std::string ignored;
    return RunCommand(testsupport::ProgramPath("questiondb") + " " + arguments + " 2>&1",
                      output != nullptr ? output : &ignored);
}

// Single quotes keep scratch paths as one shell word.
std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// A clean record for group `name`, number i.
std::vector<std::string> CleanRecord(const std::string& name, int i) {
    // The question text includes the group name and the index, so no two records repeat a
    // question. The answers are one right answer and three wrong ones.
    return {"Question " + std::to_string(i) + " of " + name + "?", "Right", "Wrong one",
            "Wrong two", "Wrong three"};
}

// Every group the game asks for, with `perGroup` clean records each.
std::vector<questiondb::Group> CompleteGroups(int perGroup) {
    std::vector<questiondb::Group> groups;
    // Groups come out category by category, with sub-levels 1 to MaxSubLevelOf(c). The later test
    // expects 94 questions from 2 records per group, which means 47 groups.
    for (int c = 0; c < questiondb::kCategoryCount; ++c) {
        for (int s = 1; s <= questiondb::MaxSubLevelOf(c); ++s) {
            questiondb::Group group{questiondb::GroupName(questiondb::kCategoryNames[c], s), {}};
            for (int i = 0; i < perGroup; ++i) {
                group.records.push_back(CleanRecord(group.name, i));
            }
            groups.push_back(group);
        }
    }
    return groups;
}

// Each test gets a fresh ScratchDir, and File maps a name into that directory.
class QuestionDbTool : public ::testing::Test {
protected:
    ScratchDir dir{"questiondb"};
    std::string File(const std::string& name) { return dir.File(name); }
};

TEST_F(QuestionDbTool, BuildsSourcesIntoALatin1Database) {
    std::string output;
    ASSERT_EQ(
        Tool("build " + Quote(kFixtures + "sport.tsv") + " " + Quote(kFixtures + "music.tsv") +
                 " -o " + Quote(File("DataFile")) + " --seed 7 --key-length 33",
             &output),
        0)
        << output;
    EXPECT_NE(output.find("5 questions in 4 groups"), std::string::npos) << output;

    // The first four bytes look like a little-endian key length. With 33 only byte 0 is non-zero.
    const std::vector<uint8_t> bytes = ReadBytes(File("DataFile"));
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 33);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);

    QuestionBank bank;
    std::string error;
    ASSERT_TRUE(bank.LoadBytes(bytes, &error)) << error;
    // Groups in category order, then sub-level.
    ASSERT_EQ(bank.GroupCount(), 4);
    // Group 0 is Music and groups 1 to 3 are Sport, so the order is by category and then by
    // sub-level, not by source file.
    EXPECT_STREQ(bank.GroupName(0), "[Music][5]");
    EXPECT_STREQ(bank.GroupName(1), "[Sport][1]");
    EXPECT_STREQ(bank.GroupName(3), "[Sport][6]");
    EXPECT_EQ(bank.Count("[Sport][1]"), 2);
    ASSERT_TRUE(bank.Select("[Sport][1]", 1));
    EXPECT_STREQ(bank.Field(0), "How many players does a rugby union side field?");
    EXPECT_STREQ(bank.Field(4), "18");
    ASSERT_TRUE(bank.Select("[Sport][3]", 0));
    // The source text is UTF-8, but the database holds Latin-1 bytes. The literal is split so that
    // "\xe1" cannot swallow the letter "d" that follows it.
    EXPECT_STREQ(bank.Field(0),
                 "In which city is the Est\xe1"
                 "dio do Drag\xe3o?");
    ASSERT_TRUE(bank.Select("[Sport][6]", 0));
    // Four fields are the question plus three answers.
    ASSERT_EQ(bank.FieldCount(), 4);
    EXPECT_STREQ(bank.Field(1),
                 "\xa3"
                 "1");
    ASSERT_TRUE(bank.Select("[Music][5]", 0));
    // The music fixture has CRLF line ends. The last field must not keep a trailing carriage
    // return.
    EXPECT_STREQ(bank.Field(4), "Bax") << "Windows line ends are dropped";
}

TEST_F(QuestionDbTool, KeyIsFreshEachBuildUnlessSeeded) {
    const std::string source = Quote(kFixtures + "sport.tsv");
    for (const char* name : {"a", "b", "c", "d"}) {
        // Files "a" and "b" are built with seed 99, and "c" and "d" without a seed.
        const bool seeded = name[0] < 'c';
        ASSERT_EQ(
            Tool("build " + source + " -o " + Quote(File(name)) + (seeded ? " --seed 99" : "")), 0);
    }
    EXPECT_EQ(ReadBytes(File("a")), ReadBytes(File("b")));
    EXPECT_NE(ReadBytes(File("c")), ReadBytes(File("d")));
    EXPECT_NE(ReadBytes(File("a")), ReadBytes(File("c")));
    for (const char* name : {"a", "c", "d"}) {
        QuestionBank bank;
        ASSERT_TRUE(bank.LoadBytes(ReadBytes(File(name)), nullptr)) << name;
        // sport.tsv holds 4 of the 5 fixture questions. The other one is in music.tsv.
        EXPECT_EQ(bank.TotalQuestions(), 4);
    }

    // The two ends of the accepted key-length range, 1 and 8191, must both load.
    for (const char* length : {"1", "8191"}) {
        ASSERT_EQ(Tool("build " + source + " -o " + Quote(File("k")) + " --key-length " + length),
                  0);
        QuestionBank bank;
        EXPECT_TRUE(bank.LoadBytes(ReadBytes(File("k")), nullptr)) << length;
    }
    // Zero, 8192, a negative number and a word are each rejected with status 2, and no output file
    // is written.
    for (const char* length : {"0", "8192", "-3", "many"}) {
        std::string output;
        EXPECT_EQ(Tool("build " + source + " -o " + Quote(File("bad")) + " --key-length " + length,
                       &output),
                  2)
            << length;
        EXPECT_NE(output.find("1 to 8191"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(File("bad")));
    }
}

TEST_F(QuestionDbTool, BuildRejectsFaultySourcesAndWritesNothing) {
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    // Each case has exactly one fault. A valid record has 5 or 6 columns: sub-level, question,
    // right answer, and 2 or 3 wrong answers. That is why "1 Q? a b" reports 4 columns. The
    // "\none" case is a newline followed by the word "one".
    const Case cases[] = {
        {"typographic quote", "@category\tSport\n1\t\xe2\x80\x9cWho\xe2\x80\x9d?\ta\tb\tc\td\n",
         "src.tsv:2: character U+201C"},
        {"euro sign",
         "@category\tSport\n1\tCost?\t\xe2\x82\xac"
         "5\tb\tc\td\n",
         "U+20AC"},
        {"invalid UTF-8", "@category\tSport\n1\tCaf\xe9?\ta\tb\tc\td\n",
         "src.tsv:2: not valid UTF-8"},
        {"unknown category", "@category\tsport\n", "unknown category \"sport\""},
        {"record first", "1\tQ?\ta\tb\tc\td\n", "before a valid \"@category\""},
        {"too few columns", "@category\tSport\n1\tQ?\ta\tb\n", "found 4 columns"},
        {"too many columns", "@category\tSport\n1\tQ?\ta\tb\tc\td\te\n", "found 7 columns"},
        {"sub-level 7", "@category\tSport\n7\tQ?\ta\tb\tc\td\n", "sub-level \"7\" is not 1..6"},
        {"music 6", "@category\tMusic\n6\tQ?\ta\tb\tc\td\n", "sub-level \"6\" is not 1..5"},
        {"sub-level word", "@category\tSport\none\tQ?\ta\tb\tc\td\n", "sub-level \"one\""},
        {"empty answer", "@category\tSport\n2\tQ?\ta\t \tc\td\n", "empty answer"},
        {"control character", "@category\tSport\n2\tQ\x01?\ta\tb\tc\td\n", "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(File("src.tsv"), c.text);
        std::string output;
        EXPECT_EQ(Tool("build " + Quote(File("src.tsv")) + " -o " + Quote(File("out")), &output),
                  1);
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(File("out")));
    }
    // Every fault of every file is listed, not just the first.
    WriteText(File("src.tsv"), "@category\tSport\n9\tQ?\ta\tb\tc\td\n1\tQ?\ta\n");
    std::string output;
    EXPECT_EQ(Tool("build " + Quote(File("src.tsv")) + " " + Quote(File("missing.tsv")) + " -o " +
                       Quote(File("out")),
                   &output),
              1);
    EXPECT_NE(output.find("src.tsv:2:"), std::string::npos) << output;
    EXPECT_NE(output.find("src.tsv:3:"), std::string::npos) << output;
    EXPECT_NE(output.find("missing.tsv: cannot open"), std::string::npos) << output;
    EXPECT_NE(output.find("3 faults"), std::string::npos) << output;
}

TEST_F(QuestionDbTool, CheckPassesACompleteCleanBank) {
    WriteBytes(File("DataFile"), questiondb::WriteDatabase(CompleteGroups(2), {1, 2, 3}));
    std::string output;
    EXPECT_EQ(Tool("check " + Quote(File("DataFile")), &output), 0) << output;
    // A zero problem count still allows the warnings below.
    EXPECT_NE(output.find("0 problems in 94 questions"), std::string::npos) << output;
    // Give-away flags are for the writers: they leave a clean bank passing.
    EXPECT_NE(output.find("[Sport][6] #1: give-away (letter)"), std::string::npos) << output;
    // The difficulty mix: Music serves its sub-level 5 as Killer too.
    EXPECT_NE(output.find("\nMusic                  2     2     2     2     2     -       4       4"
                          "       2      2*      10\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\nSport                  2     2     2     2     2     2       4       4"
                          "       2       2      12\n"),
              std::string::npos)
        << output;
    // With 2 records in every group, a minimum of 3 makes each group fall short. [Music][1] is the
    // first one reported.
    EXPECT_EQ(Tool("check " + Quote(File("DataFile")) + " --min-questions 3", &output), 1);
    EXPECT_NE(output.find("group [Music][1] holds 2 questions; at least 3 wanted"),
              std::string::npos)
        << output;
}

TEST_F(QuestionDbTool, CheckReportsMissingGroupsAndEveryBrokenRule) {
    // Because of the group order, pop_back removes [Sport][6] and index 1 is [Music][2].
    std::vector<questiondb::Group> groups = CompleteGroups(1);
    // Drop [Sport][6], empty [Music][2], and add the never-asked [Music][6].
    groups.pop_back();
    groups[1].records.clear();
    // [Music][6] is not a group the game asks for, so it only gets a warning and is never reported
    // missing.
    groups.push_back({"[Music][6]", {CleanRecord("[Music][6]", 0)}});

    struct Case {
        std::vector<std::string> record;
        const char* expected;
    };
    // 101 characters break the question length limit. 31 characters break the 30-character answer
    // limit named in the message.
    const std::string long101(101, 'q');
    const std::string long31(31, 'a');
    // Record i of [Sport][5] is case i. The NUL case uses an explicit length of 14 because a plain
    // C string would stop at the NUL byte.
    const Case cases[] = {
        {{long101, "a", "b", "c"}, "question \"qqq"},
        {{"Q?", long31, "b", "c"}, "has 31 characters; at most 30"},
        {{"Q?", "Paris", "Rome", "paris "}, "answer \"paris \" is repeated"},
        {{"Q?", "a", "b", "All of the above"}, "depends on the answers' order"},
        {{"Q?", "a", "None of these.", "c"}, "depends on the answers' order"},
        {{"Q?", "a", "Both", "c"}, "depends on the answers' order"},
        {{"Who is currently the champion?", "a", "b", "c"}, "time-sensitive (\"currently\")"},
        {{"Which is the latest model?", "a", "b", "c"}, "(\"the latest\")"},
        {{"Which band had a recent hit?", "a", "b", "c"}, "(\"recent\")"},
        {{"Who is still king?", "a", "b", "c"}, "(\"still\")"},
        {{"Who won this year?", "a", "b", "c"}, "(\"this year\")"},
        {{"Q?", "a", "b"}, "has 3 fields"},
        {{"Q?", "a", "b", "c", "d", "e"}, "has 6 fields"},
        {{"Q?", "a", "", "c"}, "wrong answer 1 is empty"},
        {{"Q?\t", "a", "b", "c"}, "control character U+0009"},
        {{"Q?", " a", "b", "c"}, "stray spaces"},
        {{"Caf\xc3\xa9?", "a", "b", "c"}, "looks like UTF-8"},
        {{"What the shit?", "a", "b", "c"}, "offensive"},
        {{"Question 0 of [Music][1]?", "x", "y", "z"}, "the same question as [Music][1] #0"},
        {{std::string("Who\0 wrote it?", 14), "a", "b", "c"}, "holds a NUL byte"},
        {{"Who drew Tom &amp; Jerry?", "a", "b", "c"}, "holds HTML \"&amp;\""},
        {{"Q?", "a", "It&#039;s", "c"}, "holds HTML \"&#039;\""},
        {{"Q?", "<b>Bold</b>", "b", "c"}, "holds HTML \"<b>\""},
    };
    questiondb::Group bad{"[Sport][5]", {}};
    for (const Case& c : cases) {
        bad.records.push_back(c.record);
    }
    // Fair texts that look like the rules' words.
    bad.records.push_back(
        {"Who painted this still life of sunflowers?", "Van Gogh", "Monet", "Manet", "Degas"});
    bad.records.push_back({"How many moons has Venus?", "None", "One", "Two", "Three"});
    bad.records.push_back({"Which firm was called AT&T?", "Bell", "3 < 4", "R&D; labs", "x > y"});
    bad.records.push_back({"Who painted \"The Boulevard Montmartre\"?", "Pissarro", "Sisley",
                           "Caf\xe9",
                           "\xa3"
                           "5"});
    groups.push_back(bad);
    WriteBytes(File("DataFile"), questiondb::WriteDatabase(groups, {9}));

    std::string output;
    EXPECT_EQ(Tool("check " + Quote(File("DataFile")), &output), 1);
    EXPECT_NE(output.find("missing group [Sport][6]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("empty group [Music][2]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("warning: group [Music][6] is never asked"), std::string::npos);
    EXPECT_EQ(output.find("missing group [Music][6]"), std::string::npos);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string where = "[Sport][5] #" + std::to_string(i) + ": ";
        const size_t line = output.find(where);
        ASSERT_NE(line, std::string::npos) << where << "\n" << output;
        const std::string rest =
            output.substr(line, output.find("\n[Sport][5] #" + std::to_string(i + 1)) - line);
        EXPECT_NE(rest.find(cases[i].expected), std::string::npos) << where << "\n" << output;
    }
    // Records after the cases are fair ones, so none of their indices may appear in any message.
    for (size_t i = std::size(cases); i < bad.records.size(); ++i) {
        EXPECT_EQ(output.find("[Sport][5] #" + std::to_string(i) + ":"), std::string::npos)
            << "false alarm on record " << i << "\n"
            << output;
    }
    // A path that does not exist fails with status 1, not the usage status 2.
    EXPECT_EQ(Tool("check " + Quote(File("nothing-here")), &output), 1);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
}

TEST_F(QuestionDbTool, DumpAndStats) {
    ASSERT_EQ(Tool("build " + Quote(kFixtures + "sport.tsv") + " " +
                   Quote(kFixtures + "music.tsv") + " -o " + Quote(File("DataFile"))),
              0);
    std::string output;
    ASSERT_EQ(Tool("dump " + Quote(File("DataFile")), &output), 0);
    EXPECT_NE(output.find("# 4 groups, 5 questions\n"), std::string::npos) << output;
    EXPECT_NE(output.find("# [Sport][1]: 2 questions\n"), std::string::npos) << output;
    // dump writes tab-separated lines of group, index and fields, with the Latin-1 text turned
    // back into UTF-8.
    EXPECT_NE(output.find("[Sport][3]\t0\tIn which city is the Estádio do Dragão?\tPorto\tLisbon\t"
                          "Braga\tMadrid\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("[Sport][6]\t0\tWhat did a racing ticket cost in 1950, roughly?\t£1\t£5"
                          "\t£10\n"),
              std::string::npos)
        << output;

    ASSERT_EQ(Tool("stats " + Quote(File("DataFile")), &output), 0);
    // The columns are sub-levels 1 to 6, then the total. Music shows "-" for sub-level 6.
    EXPECT_NE(output.find("Music                  0     0     0     0     1     -       1\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Sport                  2     0     1     0     0     1       4\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("total                  2     0     1     0     1     1       5\n"),
              std::string::npos)
        << output;
    // The one three-answer record is the [Sport][6] ticket-price question.
    EXPECT_NE(output.find("records with 3 answers: 1\nrecords with 4 answers: 4\n"),
              std::string::npos)
        << output;
}

TEST_F(QuestionDbTool, ImportsAnOpenTriviaExport) {
    std::string output;
    ASSERT_EQ(Tool("import-opentdb " + Quote(kFixtures + "opentdb.json") + " -o " +
                       Quote(File("imported.tsv")),
                   &output),
              0)
        << output;
    EXPECT_NE(output.find("imported 7 questions"), std::string::npos) << output;
    EXPECT_NE(output.find("skipped: 1 true/false, 1 not representable in Latin-1, 1 malformed"),
              std::string::npos)
        << output;
    // The imported file must match the expected fixture byte for byte.
    EXPECT_EQ(ReadText(File("imported.tsv")), ReadText(kFixtures + "opentdb.expected.tsv"));

    // The result builds as it stands.
    ASSERT_EQ(
        Tool("build " + Quote(File("imported.tsv")) + " -o " + Quote(File("DataFile")), &output), 0)
        << output;
    QuestionBank bank;
    ASSERT_TRUE(bank.LoadBytes(ReadBytes(File("DataFile")), nullptr));
    ASSERT_TRUE(bank.Select("[Art & Literature][1]", 0));
    // Field 2 holds "ë" as the single Latin-1 byte 0xEB.
    EXPECT_STREQ(bank.Field(2), "Charlotte Bront\xeb");

    // Unreadable exports fail without writing.
    for (const char* json :
         {"{\"results\": [", "[1, 2]", "{\"results\": 5}", "\"\\ud800\"", "{\"results\": []} x"}) {
        SCOPED_TRACE(json);
        WriteText(File("bad.json"), json);
        EXPECT_EQ(Tool("import-opentdb " + Quote(File("bad.json")) + " -o " + Quote(File("o.tsv")),
                       &output),
                  1);
        EXPECT_FALSE(std::filesystem::exists(File("o.tsv")));
    }
    // Hostile nesting is refused, not followed.
    WriteText(File("deep.json"), std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(
        Tool("import-opentdb " + Quote(File("deep.json")) + " -o " + Quote(File("o.tsv")), &output),
        1);
    EXPECT_NE(output.find("nested too deeply"), std::string::npos) << output;
}

std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every 3 input bytes become 4 digits. A digit is written while i + d <= size, and '=' is
    // written after that. For a 1-byte tail, d = 0 and 1 give digits and d = 2 and 3 give "==".
    // For a 2-byte tail, one '=' is written.
    for (size_t i = 0; i < text.size(); i += 3) {
        uint32_t bits = static_cast<uint8_t>(text[i]) << 16;
        bits |= i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) << 8 : 0;
        bits |= i + 2 < text.size() ? static_cast<uint8_t>(text[i + 2]) : 0;
        for (size_t d = 0; d < 4; ++d) {
            out += i + d <= text.size() ? digits[(bits >> (18 - 6 * d)) & 63] : '=';
        }
    }
    return out;
}

std::string Percent(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[4];
        // The buffer holds "%", two uppercase hex digits and the terminator. A space becomes "%20"
        // and "&" becomes "%26".
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
}

// One export record with its texts passed through `encode`.
std::string Export(const std::function<std::string(const std::string&)>& encode,
                   const std::string& before = "") {
    // Only the string values go through encode. The JSON keys, numbers and punctuation stay plain.
    // "before" is placed ahead of the document, for example a byte-order mark.
    auto text = [&](const std::string& plain) { return "\"" + encode(plain) + "\""; };
    return before + "{\"response_code\":0,\"results\":[{\"type\":" + text("multiple") +
           ",\"difficulty\":" + text("easy") + ",\"category\":" + text("Sports") +
           ",\"question\":" + text("Which sport uses a shuttlecock & net?") +
           ",\"correct_answer\":" + text("Badminton") + ",\"incorrect_answers\":[" +
           text("Squash") + "," + text("Tennis") + "," + text("Polo") + "]}]}";
}

TEST_F(QuestionDbTool, ImportSaysWhyItImportsNothingAndDecodesTheServicesEncodings) {
    const auto plain = [](const std::string& text) { return text; };
    struct Case {
        const char* what;
        std::string json;
        int status;
        const char* says;
    };
    // In "nothing usable", records are numbered from 1. Record 1 lacks "difficulty", record 2 is
    // the number 7, and record 3 has one wrong answer. No record survives, so the status is 1.
    // "Badminton" starts a fresh encoding, so its base64 begins "QmFk", the encoding of "Bad".
    // Putting "!" in place of the "m" makes it invalid.
    const Case cases[] = {
        {"error response", "{\"response_code\":1,\"results\":[]}", 1, "response_code 1"},
        {"empty results", "{\"response_code\":0,\"results\":[]}", 1, "is empty"},
        {"nothing usable",
         "{\"results\":[{\"type\":\"multiple\",\"question\":\"Q?\"},7,"
         "{\"type\":\"multiple\",\"difficulty\":\"tricky\",\"category\":\"x\","
         "\"question\":\"Q?\",\"correct_answer\":\"a\",\"incorrect_answers\":[\"b\"]}]}",
         1, "record 1: no text \"difficulty\""},
        {"byte-order mark", Export(plain, "\xEF\xBB\xBF"), 0, "imported 1 questions"},
        {"base64", Export(Base64), 0, "base64-encoded; decoded"},
        {"URL", Export(Percent), 0, "URL-encoded; decoded"},
        {"broken base64", Export(Base64).replace(Export(Base64).find("QmFk"), 4, "Q!Fk"), 1,
         "not validly encoded"},
    };
    for (const Case& c : cases) {
        WriteText(File("in.json"), c.json);
        // The output file is removed first, so the existence check below reflects this run only.
        std::filesystem::remove(File("out.tsv"));
        std::string output;
        EXPECT_EQ(Tool("import-opentdb " + Quote(File("in.json")) + " -o " + Quote(File("out.tsv")),
                       &output),
                  c.status)
            << c.what << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(std::filesystem::exists(File("out.tsv")), c.status == 0) << c.what;
        if (c.status == 0) {
            EXPECT_NE(ReadText(File("out.tsv"))
                          .find("Which sport uses a shuttlecock & net?\t"
                                "Badminton\tSquash"),
                      std::string::npos)
                << c.what;
        }
    }
    // Why each record was skipped.
    WriteText(File("in.json"), cases[2].json);
    std::string output;
    // The status is not checked here. The point is the per-record reasons for the "nothing usable"
    // input.
    Tool("import-opentdb " + Quote(File("in.json")) + " -o " + Quote(File("out.tsv")), &output);
    EXPECT_NE(output.find("record 2: not an object"), std::string::npos) << output;
    EXPECT_NE(output.find("record 3: 1 wrong answers; the game needs 2 or 3"), std::string::npos)
        << output;
}

TEST_F(QuestionDbTool, ArchivesOpenWithTheGamePasswordAndSayWhenItIsWrong) {
    std::filesystem::create_directory(File("src"));
    WriteBytes(File("src/DataFile"), questiondb::WriteDatabase(CompleteGroups(1), {7}));
    // dpkpack encrypts the archive with the game password, and the --game-password flag on stats
    // opens it.
    ASSERT_EQ(RunCommand(testsupport::ProgramPath("dpkpack") + " create --game-password " +
                         Quote(File("q.dpk")) + " -C " + Quote(File("src")) + " DataFile"),
              0);
    std::string output;
    EXPECT_EQ(Tool("stats --game-password " + Quote(File("q.dpk")), &output), 0) << output;
    for (const std::string& environment :
         {std::string("DPK_PASSWORD= "), std::string("DPK_PASSWORD=wrong ")}) {
        // The environment prefix sets DPK_PASSWORD, empty or wrong, for this one command. Both
        // settings must fail with the same message.
        EXPECT_EQ(RunCommand(environment + testsupport::ProgramPath("questiondb") + " dump " +
                                 Quote(File("q.dpk")) + " 2>&1",
                             &output),
                  1);
        EXPECT_NE(output.find("encrypted: wrong or missing password"), std::string::npos)
            << environment << output;
    }
}

TEST_F(QuestionDbTool, BuildWarnsAboutDuplicateQuestions) {
    WriteText(File("a.tsv"), "@category\tSport\n1\tWhich ball is oval?\tRugby\tGolf\tPool\n");
    WriteText(File("b.tsv"), "@category\tMusic\n2\twhich ball is OVAL?\tRugby\tTennis\tSquash\n");
    std::string output;
    EXPECT_EQ(Tool("build " + Quote(File("a.tsv")) + " " + Quote(File("b.tsv")) + " -o " +
                       Quote(File("db")),
                   &output),
              0)
        << output;
    // The duplicate is found across files and categories and regardless of letter case. It is only
    // a warning, so the build still exits 0.
    EXPECT_NE(output.find("warning: " + File("b.tsv") + ":2: the same question as " +
                          File("a.tsv") + ":2"),
              std::string::npos)
        << output;
}

TEST_F(QuestionDbTool, HelpAndUsageErrors) {
    for (const char* args : {"--help", "build --help", "dump --help", "check --help",
                             "stats --help", "import-opentdb --help"}) {
        std::string output;
        EXPECT_EQ(Tool(args, &output), 0) << args;
        // Every --help prints the full usage, which includes the build line.
        EXPECT_NE(output.find("Usage: questiondb build"), std::string::npos) << args;
    }
    std::string output;
    EXPECT_EQ(Tool("frobnicate", &output), 2);
    EXPECT_EQ(Tool("build " + Quote(kFixtures + "sport.tsv"), &output), 2) << "no -o";
    // Usage errors exit 2 with one line saying what is wrong.
    for (const char* args : {"", "dump", "dump a b", "check", "check a b", "stats", "layout",
                             "stats --bogus x", "check x --min-questions"}) {
        // Missing operands, extra operands, an unknown subcommand, an unknown flag and a flag
        // without its value all give status 2 and one line.
        EXPECT_EQ(Tool(args, &output), 2) << args;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << args << ": one line: " << output;
    }

    // The tool leaves nothing but its output in the folder it runs in (no settings file).
    ASSERT_EQ(RunCommand("cd " + Quote(dir.Path().string()) + " && " +
                             testsupport::ProgramPath("questiondb") + " build " +
                             Quote(kFixtures + "sport.tsv") + " -o out",
                         &output),
              0)
        << output;
    // Only "out" may appear in the directory the tool runs in.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// layout: each text on the question slab with the game's font and layout code; a question too long
// for the question font at the readable size is set in the narrow face instead.
TEST_F(QuestionDbTool, LayoutListsTextsTooSmallToReadOrCut) {
    std::vector<questiondb::Group> groups = CompleteGroups(1);
    // This question is too long for the slab. groups[0..2] are Music sub-levels 1 to 3, so each
    // added record becomes index 1 of its group.
    groups[0].records.push_back(
        {"Which of these very long and winding questions, written without any care for the size "
         "of the slab it is shown on, goes on and on and on until it can no longer be read?",
         "Right", "Wrong one", "Wrong two"});
    groups[1].records.push_back({"Short?", "Supercalifragilisticexpialidociousnessesnesses",
                                 "Wrong one", "Wrong two", "Wrong three"});
    // Below the readable size in the question font, readable in the narrow face.
    const std::string condensed =
        "Which Michael Jackson album includes 'Billie Jean' and 'Beat It'?";
    groups[2].records.push_back({condensed, "Thriller", "Bad", "Off the Wall"});
    WriteBytes(File("DataFile"), questiondb::WriteDatabase(groups, {4, 5}));
    std::string output;
    // Listed texts make the layout run exit 1.
    EXPECT_EQ(Tool("layout " + Quote(File("DataFile")), &output), 1) << output;
    EXPECT_NE(output.find(groups[0].name + " #1 question: Which of these very long"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(groups[1].name + " #1 answer 1: Supercalifragilistic"), std::string::npos)
        << output;
    // The clean records and the condensed question are not listed.
    EXPECT_EQ(output.find(" #0 "), std::string::npos) << output;
    // The condensed question fits in the narrow face, so it is counted there but not listed.
    EXPECT_EQ(output.find(groups[2].name + " #1"), std::string::npos) << output;
    EXPECT_NE(output.find("in the narrow face; 2 listed"), std::string::npos) << output;

    // The pictures: one per question with a listed or narrow text, the slab's texts drawn as the
    // game draws them (a PPM of the slab's width).
    std::filesystem::create_directory(File("pictures"));
    EXPECT_EQ(Tool("layout " + Quote(File("DataFile")) + " --pictures " + Quote(File("pictures")),
                   &output),
              1);
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(File("pictures"))) {
        pictures.push_back(entry.path().filename().string());
    }
    std::sort(pictures.begin(), pictures.end());
    // Picture names follow the pattern category-sublevel-index.
    const std::vector<std::string> expected = {"Music-1-1.ppm", "Music-2-1.ppm", "Music-3-1.ppm"};
    EXPECT_EQ(pictures, expected);
    const std::string picture = ReadText(File("pictures/Music-3-1.ppm"));
    // rfind with position 0 tests that the file starts with the header: a binary PPM, 512 by 410,
    // maxval 255. The size check allows exactly 3 bytes per pixel after it.
    EXPECT_EQ(picture.rfind("P6\n512 410\n255\n", 0), 0u);
    EXPECT_EQ(picture.size(), std::string("P6\n512 410\n255\n").size() + 512u * 410u * 3u);
    EXPECT_NE(picture.find("\xFF\xFF\xFF"), std::string::npos) << "no white text";
    EXPECT_EQ(
        Tool("layout " + Quote(File("DataFile")) + " --pictures " + Quote(File("none")), &output),
        1);
    EXPECT_NE(output.find("no such folder"), std::string::npos) << output;

    // Without the narrow face the tool says so and lays out nothing.
    EXPECT_EQ(Tool("layout " + Quote(File("DataFile")) + " --narrow-face " +
                       Quote(File("no-such-face.ttf")),
                   &output),
              1);
    EXPECT_NE(output.find("cannot read the narrow face"), std::string::npos) << output;
    EXPECT_EQ(output.find("listed"), std::string::npos) << output;

    WriteBytes(File("Clean"), questiondb::WriteDatabase(CompleteGroups(1), {4, 5}));
    // A bank with nothing to list exits 0 and still reports the smallest size needed.
    EXPECT_EQ(Tool("layout " + Quote(File("Clean")), &output), 0) << output;
    EXPECT_NE(output.find("the smallest size needed is"), std::string::npos) << output;
    EXPECT_NE(output.find("0 in the narrow face; 0 listed"), std::string::npos) << output;
    EXPECT_EQ(Tool("layout", &output), 2);  // no database named: a usage error
}

// The shipped question set: every question and answer reads at the readable size or larger, whole
// and inside its rectangle on the slab.
TEST_F(QuestionDbTool, ShippedSetIsReadableOnTheSlab) {
    std::string sources;
    // Every .tsv file in the shipped question folder goes into one build with a fixed seed, and
    // then layout must list nothing.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(GB_SOURCE_DIR) + "/assets/questions")) {
        if (entry.path().extension() == ".tsv") {
            sources += " " + Quote(entry.path().string());
        }
    }
    std::string output;
    ASSERT_EQ(Tool("build" + sources + " -o " + Quote(File("DataFile")) + " --seed 1", &output), 0)
        << output;
    EXPECT_EQ(Tool("layout " + Quote(File("DataFile")), &output), 0) << output;
    EXPECT_NE(output.find("texts; the smallest size needed is"), std::string::npos) << output;
    EXPECT_NE(output.find("; 0 listed"), std::string::npos) << output;
}

}  // namespace

// Every tool's files, run as an operator would: outputs through links and never over anything
// that is not an ordinary file, folders and pipes named as such when given as input, and a
// standard output that cannot be written is a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "support/TestSupport.h"

using testsupport::ProgramPath;
using testsupport::ReadText;
using testsupport::RunCommand;
using testsupport::ScratchDir;
using testsupport::WriteText;

namespace fs = std::filesystem;

namespace {

// Question files that the questiondb tests keep in the source tree, read here in place; the
// trailing slash lets Fill replace FIXTURES/ whole.
const std::string kFixtures = std::string(GB_SOURCE_DIR) + "/tests/tools/questiondb/fixtures/";

class ToolFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(dir.File("member.txt"), "member bytes\n");
        // The inputs are made by the tools and engine classes themselves: a one-member archive, a
        // question database, a default high-score table and a journal with one count.
        ASSERT_EQ(Run("dpkpack create " + dir.File("plain.dpk") + " -C " + dir.Path().string() +
                      " member.txt"),
                  0);
        ASSERT_EQ(
            Run("questiondb build " + kFixtures + "sport.tsv --seed 1 -o " + dir.File("q.db")), 0);
        CHighScores scores(CHighScores::kInitialCapacity);
        scores.LoadFrom(dir.File("none.dat"));  // missing: the default table
        ASSERT_TRUE(scores.SaveTo(dir.File("HighScores.dat")));
        CJournal journal;
        journal.Count("Game Launches");
        ASSERT_TRUE(journal.SaveTo(dir.File("Journal.dat")));
        fs::create_directory(dir.File("folder"));
        // A folder and a named pipe stand for inputs and outputs that are not ordinary files.
        mkfifo(dir.File("fifo").c_str(), 0600);
    }

    int Run(const std::string& command, std::string* output = nullptr) {
        // The first word names a program beside the tests and the rest is appended as it stands.
        // Standard input is /dev/null so no tool can wait on the terminal, and errors join the
        // captured output.
        return RunCommand(ProgramPath(command.substr(0, command.find(' '))) +
                              command.substr(command.find(' ')) + " </dev/null 2>&1",
                          output);
    }

    ScratchDir dir{"toolfiles"};
};

// The tools' output options, OUT standing for the output.
const char* const kWriters[] = {
    "dpkpack create OUT -C DIR member.txt",
    "dpkpack extract DIR/plain.dpk member.txt -o OUT",
    "questiondb build FIXTURES/sport.tsv --seed 1 -o OUT",
    "questiondb import-opentdb FIXTURES/opentdb.json -o OUT",
};

std::string Fill(std::string text, const std::string& out, const std::string& folder) {
    // Replaces every occurrence of each key in turn, OUT first, then DIR, then FIXTURES/ with the
    // fixtures folder, so DIR/plain.dpk becomes the scratch folder's plain.dpk.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"OUT", out},
                                     {"DIR", folder},
                                     {"FIXTURES/", kFixtures}}) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

TEST_F(ToolFilesTest, OutputsGoThroughLinksAndNeverReplaceWhatIsNoFile) {
    const std::string folder = dir.Path().string();
    for (const char* writer : kWriters) {
        // Through a symbolic link: the link stays, its target gets the output.
        const std::string target = dir.File("target.out");
        const std::string link = dir.File("link.out");
        // Target and link are made afresh for each writer, so the content check sees this writer's
        // output and not the previous one's.
        fs::remove(target);
        fs::remove(link);
        WriteText(target, "old");
        fs::create_symlink(target, link);
        std::string output;
        EXPECT_EQ(Run(Fill(writer, link, folder), &output), 0) << writer << ": " << output;
        EXPECT_TRUE(fs::is_symlink(link)) << writer;
        EXPECT_NE(ReadText(target), "old") << writer;

        for (const auto& [path, why] :
             {std::pair<std::string, std::string>{dir.File("folder"), "is a directory"},
              {dir.File("fifo"), "not a regular file"},
              {"/dev/null", "not a regular file"}}) {
            // A folder, a named pipe and a character device are each refused with status 1 and the
            // reason.
            EXPECT_EQ(Run(Fill(writer, path, folder), &output), 1) << writer << " " << path;
            EXPECT_NE(output.find(why), std::string::npos) << writer << ": " << output;
        }
        // The refused targets must still be what they were, not replaced by an ordinary file.
        EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

TEST_F(ToolFilesTest, FoldersAndPipesAsInputAreNamedNotFatal) {
    const std::string folder = dir.File("folder");
    const std::string fifo = dir.File("fifo");
    for (const std::string& command : {
             "questiondb import-opentdb " + folder + " -o " + dir.File("x.tsv"),
             "questiondb dump " + folder,
             "buildconfig show " + folder,
             "buildconfig set " + folder + " 11=3",
             "dpkpack list " + folder,
             "dpkpack list " + fifo,
             "dpkpack --password-file " + folder + " list " + dir.File("plain.dpk"),
             "gbrecords journal " + folder,
             "gbrecords highscores " + fifo,
         }) {
        std::string output;
        const int status = Run(command, &output);
        // Exactly 1 is required: a crash or a usage status fails here even when the message is
        // right.
        EXPECT_TRUE(status == 1) << command << ": exit " << status << ": " << output;
        const bool named = output.find("is a directory") != std::string::npos ||
                           output.find("not a regular file") != std::string::npos;
        EXPECT_TRUE(named) << command << ": " << output;
    }
}

TEST_F(ToolFilesTest, AStandardOutputThatCannotBeWrittenIsAFailure) {
    for (const std::string& command : {
             "questiondb dump " + dir.File("q.db"),
             "questiondb stats " + dir.File("q.db"),
             "gbrecords highscores " + dir.File("HighScores.dat"),
             "gbrecords journal " + dir.File("Journal.dat") + " --csv",
             "buildconfig show " + ProgramPath("gravebeat"),
             "dpkpack list " + dir.File("plain.dpk"),
             "dpkpack extract " + dir.File("plain.dpk") + " member.txt",
             std::string("gravebeat --settings"),
         }) {
        const std::string program = ProgramPath(command.substr(0, command.find(' ')));
        std::string errors;
        // The shell applies redirections left to right: 2>&1 first points errors at the pipe, then
        // standard output goes to /dev/full, where every write fails for lack of space.
        const int status = RunCommand(
            program + command.substr(command.find(' ')) + " </dev/null 2>&1 >/dev/full", &errors);
        // The program must notice the failed write itself and exit 1 rather than 0.
        EXPECT_EQ(status, 1) << command << ": " << errors;
        EXPECT_NE(errors.find("cannot write to standard output"), std::string::npos)
            << command << ": " << errors;
    }
}

TEST_F(ToolFilesTest, GravebeatThatOnlyReadsLeavesUserIniAsItWas) {
    const std::string ini = "rem the operator's notes\n[fullscreen]=[yes]   ; cabinet 7\n";
    WriteText(dir.File("User.ini"), ini);
    for (const char* option : {"--settings", "--version", "--help", ""}) {
        // The exit status is not checked: only the file's bytes matter, including after the run
        // with no option at all.
        RunCommand("cd " + dir.Path().string() + " && " + ProgramPath("gravebeat") + " " + option +
                   " >/dev/null 2>&1");
        EXPECT_EQ(ReadText(dir.File("User.ini")), ini) << option;
    }
}

}  // namespace

// Safe output files: what may be replaced, writes through links, the old file kept on failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/OutputFile.h"
#include "support/TestSupport.h"

using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WriteText;

namespace fs = std::filesystem;

namespace {

TEST(OutputFile, WritesOrdinaryFilesAndThroughLinksRefusingEverythingElse) {
    ScratchDir dir("outputfile");
    const std::string real = dir.File("real.txt");
    WriteText(real, "old");
    chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir.File("link"));
    // The link's target is relative to the link's folder, so once "elsewhere" exists the target
    // resolves to new.txt beside the link.
    fs::create_symlink("elsewhere/../new.txt", dir.File("dangling"));
    fs::create_directory(dir.File("elsewhere"));
    fs::create_directory(dir.File("folder"));
    mkfifo(dir.File("fifo").c_str(), 0600);
    fs::create_symlink(dir.File("fifo"), dir.File("link-to-fifo"));
    // A link to itself makes path resolution fail with too many levels of links.
    fs::create_symlink(dir.File("loop"), dir.File("loop"));

    struct Case {
        std::string path;
        const char* refusal;  // null: written
        std::string lands;    // where the bytes go
    };
    const Case cases[] = {
        {real, nullptr, real},
        {dir.File("link"), nullptr, real},
        {dir.File("dangling"), nullptr, dir.File("new.txt")},
        {dir.File("fresh.txt"), nullptr, dir.File("fresh.txt")},
        {dir.File("folder"), "is a directory", ""},
        {dir.File("fifo"), "not a regular file", ""},
        {dir.File("link-to-fifo"), "not a regular file", ""},
        {"/dev/null", "not a regular file", ""},
        {dir.File("loop"), "too many levels of symbolic links", ""},
        {dir.File("no/such/folder/x"), "cannot create a file beside it", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        // Writes the same three bytes "new" to every case; error receives the reason for a
        // refusal.
        const bool ok = COutputFile::WriteWhole(c.path, "new", 3, &error);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(ok) << c.path << ": " << error;
            EXPECT_EQ(ReadText(c.lands), "new") << c.path;
        } else {
            EXPECT_FALSE(ok) << c.path;
            // Only a phrase of the error is checked, so the message can carry more detail around
            // it.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.path << ": " << error;
        }
    }
    // Links stay links, the mode is kept, devices and pipes stay what they were, and no
    // temporary file is left behind.
    EXPECT_TRUE(fs::is_symlink(dir.File("link")));
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The file was replaced through the link and the regular path, yet keeps its 0640 mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const auto& item : fs::directory_iterator(dir.Path())) {
        // Any leftover name starting with a dot counts as a temporary file left behind.
        EXPECT_NE(item.path().filename().string()[0], '.') << item.path();
    }
}

TEST(OutputFile, WithoutCommitTheOldFileStays) {
    ScratchDir dir("outputfile-abandon");
    const std::string path = dir.File("kept.txt");
    WriteText(path, "old");
    {
        COutputFile file;
        ASSERT_TRUE(file.Open(path, nullptr));
        // The write is never committed, so the destructor at the end of the block must discard it.
        file.Write("half", 4);
    }
    EXPECT_EQ(ReadText(path), "old");
    // The folder holds only kept.txt, so the discarded write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(FileCheck, InputProblemsAreNamed) {
    ScratchDir dir("filecheck");
    WriteText(dir.File("file"), "x");
    mkfifo(dir.File("fifo").c_str(), 0600);
    // An empty string means the path is fine to read.
    EXPECT_EQ(FileCheck::InputProblem(dir.File("file")), "");
    EXPECT_EQ(FileCheck::InputProblem(dir.Path().string()), "is a directory");
    EXPECT_EQ(FileCheck::InputProblem(dir.File("fifo")), "not a regular file");
    EXPECT_EQ(FileCheck::InputProblem(dir.File("missing")), "no such file");
}

TEST(FileCheck, AFullStandardOutputIsAFailure) {
    // The redirect of standard output happens only in the child, so the test runner's own output
    // is untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes to /dev/full fail with no space left. stderr goes to /dev/null to keep the
        // failure report quiet, and exit code 3 marks a failed setup.
        if (freopen("/dev/full", "w", stdout) == nullptr ||
            freopen("/dev/null", "w", stderr) == nullptr) {
            _exit(3);
        }
        // Standard output to a file is buffered, so this printf can still appear to succeed; the
        // failure must show when FinishStandardOutput flushes.
        printf("lines that cannot be written\n");
        _exit(FileCheck::FinishStandardOutput("test") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 1 means FinishStandardOutput returned false for the full device.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace

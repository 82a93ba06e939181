/*
 * Checks that AtomicFile replaces a file's whole content so a reader only ever finds the old or
 * the new bytes. It also checks that the temporary sibling from AtomicFile::TemporaryPath is gone
 * after every save, and what ReadWholeFile reports for each kind of input. Failure cases are
 * forced from outside: a folder blocks the temporary file or the target, and a forked child has a
 * file-size limit. The last test kills a writer at random moments and checks that the file is
 * always one whole content.
 */
#include "engine/core/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "support/TestSupport.h"

namespace {

using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WriteText;

TEST(AtomicFileTest, WritesReplacesAndLeavesNoTemporaryFile) {
    ScratchDir dir("atomic-basic");
    const std::string path = dir.File("record.dat");
    ASSERT_TRUE(AtomicFile::WriteWholeFile(path, std::string("first")));
    EXPECT_EQ(ReadText(path), "first");
    ASSERT_TRUE(AtomicFile::WriteWholeFile(path, std::string("")));
    EXPECT_EQ(ReadText(path), "");
    // The two-argument string constructor keeps the embedded zero byte, so all 16 bytes are
    // written; built from the literal alone the string would stop after "second".
    ASSERT_TRUE(AtomicFile::WriteWholeFile(path, std::string("second\0with zero", 16)));
    EXPECT_EQ(ReadText(path), std::string("second\0with zero", 16));
    // Checked after three successful writes, including an empty one, so no save may leave its
    // temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(AtomicFile::TemporaryPath(path)));

    std::vector<uint8_t> bytes;
    EXPECT_EQ(AtomicFile::ReadWholeFile(path, bytes), AtomicFile::EReadResult::Read);
    EXPECT_EQ(bytes.size(), 16u);
    // bytes still held 16 bytes from the previous read, so the empty check that follows shows a
    // Missing result clears the output.
    EXPECT_EQ(AtomicFile::ReadWholeFile(dir.File("none"), bytes), AtomicFile::EReadResult::Missing);
    EXPECT_TRUE(bytes.empty());
    // A limit of 15 against the 16-byte file is one byte short, which is enough to give TooLarge.
    EXPECT_EQ(AtomicFile::ReadWholeFile(path, bytes, 15), AtomicFile::EReadResult::TooLarge);
    // A directory exists but cannot be read as a file, so the result is Failed rather than
    // Missing.
    EXPECT_EQ(AtomicFile::ReadWholeFile(dir.Path().string(), bytes),
              AtomicFile::EReadResult::Failed);
}

TEST(AtomicFileTest, FailedWriteLeavesTheOldFileAlone) {
    ScratchDir dir("atomic-fail");
    const std::string path = dir.File("record.dat");
    WriteText(path, "old content");

    // The temporary file cannot be created.
    std::filesystem::create_directory(AtomicFile::TemporaryPath(path));
    // A directory sits where the temporary file would go, so the save must fail before it touches
    // the target.
    EXPECT_FALSE(AtomicFile::WriteWholeFile(path, std::string("new content")));
    EXPECT_EQ(ReadText(path), "old content");
    // The blocking directory is empty, so a plain remove clears it for the later cases that reuse
    // the same path.
    std::filesystem::remove(AtomicFile::TemporaryPath(path));

    // The rename cannot replace a folder.
    const std::string folderPath = dir.File("folder");
    std::filesystem::create_directories(folderPath + "/inside");
    // The target is a non-empty folder, so the final rename fails; the temporary file written
    // before it must still be removed.
    EXPECT_FALSE(AtomicFile::WriteWholeFile(folderPath, std::string("x")));
    EXPECT_FALSE(std::filesystem::exists(AtomicFile::TemporaryPath(folderPath)));

    // The disk fills up half way: a child process limited to 1000 bytes per file.
    const std::string big(100000, 'n');
    // The file-size limit is set only in the child, so the parent and the rest of the test run
    // keep writing freely.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the
        // process, so WriteWholeFile sees the failure.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code is inverted: 0 means the save reported failure, which the parent expects.
        // _exit skips the test framework's exit handlers in the child.
        _exit(AtomicFile::WriteWholeFile(path, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success on a full disk";
    // The 100000-byte save was cut short at 1000 bytes, yet the old content must be intact and no
    // temporary file left over.
    EXPECT_EQ(ReadText(path), "old content");
    EXPECT_FALSE(std::filesystem::exists(AtomicFile::TemporaryPath(path)));
}

// A child rewrites the file with two large contents in turn and is killed at random moments;
// every time, the file holds one of the two contents whole.
TEST(AtomicFileTest, KilledWriterLeavesOldOrNewContentOnly) {
    ScratchDir dir("atomic-kill");
    const std::string path = dir.File("record.dat");
    std::string first(300000, 'a');
    std::string second(200000, 'b');
    // Every 97th byte becomes a digit, so the second content is not one repeated letter and a mix
    // of the two contents cannot look whole.
    for (size_t i = 0; i < second.size(); i += 97) {
        second[i] = static_cast<char>('0' + i % 10);
    }
    ASSERT_TRUE(AtomicFile::WriteWholeFile(path, first));

    // A fixed seed makes the kill delays the same on every run.
    std::mt19937 random(20261212);
    int sawFirst = 0;
    int sawSecond = 0;
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop; only the SIGKILL from the parent ends it, often in
            // the middle of a save.
            for (int i = 0;; ++i) {
                AtomicFile::WriteWholeFile(path, i % 2 == 0 ? second : first);
            }
        }
        // A random delay below 20 ms, so kills land at different points of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string found = ReadText(path);
        // ASSERT stops at the first bad round, so one corrupt file is reported rather than sixty.
        ASSERT_TRUE(found == first || found == second)
            << "round " << round << ": mixed or truncated file of " << found.size() << " bytes";
        (found == first ? sawFirst : sawSecond)++;
    }
    // How often each content was found (both turn up when the kills land mid-save).
    RecordProperty("first", sawFirst);
    // RecordProperty adds both counts to the test's XML report without affecting the result.
    RecordProperty("second", sawSecond);
}

}  // namespace

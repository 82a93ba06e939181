/*
 * Tests CEng::ReportError, which formats a timestamped, module-tagged line, appends it to
 * output/error.txt and returns it. Other checks cover the log's size limit, the cut to the line
 * buffer, the console echo and an unwritable log. A build-key setting makes the report fatal with
 * a message box and a quit request. Each test runs with its own scratch folder as the working
 * directory, so the log starts absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "engine/core/Globals.h"
#include "engine/core/MessageBox.h"
#include "engine/core/Settings.h"
#include "support/BuildBlock.h"
#include "support/TestSupport.h"

using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so dir exists before cwd uses its path.
    // They are destroyed in reverse, so the old working directory returns before the folder is
    // removed.
    ScratchDir dir{"errors"};
    WorkingDirectory cwd{dir.Path()};
    std::string LogPath() const { return dir.File("output/error.txt"); }
};

TEST_F(ErrorReportTest, LineHasTimeDateModuleAndMessage) {
    const std::string line = CEng::ReportError("CNode2D", "Failed to load %s (%d)", "x.png", 7);
    // The pattern is a time as HH:MM:SS, a date of three slash-separated numbers, the module in
    // spaced brackets, the formatted message and a final newline.
    const std::regex format(
        R"(\d\d:\d\d:\d\d \d{1,2}/\d{1,2}/\d{4} \[ CNode2D \] Failed to load x\.png \(7\)\n)");
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    // The fixture never makes the output folder, so this report creates it and writes only this
    // line.
    EXPECT_EQ(ReadText(LogPath()), line);
}

TEST_F(ErrorReportTest, NullModuleIsUnknownAndLinesAppend) {
    const std::string first = CEng::ReportError(nullptr, "one");
    const std::string second = CEng::ReportError("CEng", "two");
    EXPECT_NE(first.find("[ Unknown ] one\n"), std::string::npos);
    EXPECT_EQ(ReadText(LogPath()), first + second);
}

TEST_F(ErrorReportTest, LogRestartsAtItsSizeLimit) {
    struct Case {
        size_t existing;
        bool kept;
    };
    std::filesystem::create_directories(dir.Path() / "output");
    // 131071 bytes are kept and the line appended, but at 131072 bytes (128 KiB) or more the log
    // restarts with the new line alone.
    for (const Case& c : {Case{131071, true}, Case{131072, false}, Case{200000, false}}) {
        const std::string old(c.existing, 'x');
        testsupport::WriteText(LogPath(), old);
        const std::string line = CEng::ReportError("CEng", "after %zu", c.existing);
        const std::string text = ReadText(LogPath());
        const std::string expected = c.kept ? old + line : line;
        // Compared as a flag: a failure must not print 128 KiB of filler.
        EXPECT_TRUE(text == expected) << c.existing << ": log holds " << text.size() << " bytes";
    }
}

TEST_F(ErrorReportTest, LongMessagesAreCutToTheLineBuffer) {
    const std::string huge(5000, 'm');
    const std::string line = CEng::ReportError("CEng", "%s", huge.c_str());
    // A 5000-character message must be cut so the whole line fits the buffer, and the cut line
    // still ends in a newline.
    EXPECT_LT(line.size(), CEng::kReportLineSize);
    EXPECT_EQ(line.back(), '\n');
}

TEST_F(ErrorReportTest, ConsoleEchoGetsThePrefixedLine) {
    std::vector<std::string> echoed;
    CEng::SetConsoleEcho([&](const char* text) { echoed.emplace_back(text); });
    const std::string line = CEng::ReportError("Console", "echo me");
    // The echo is reset before the checks, so a failed assert cannot leave a callback that
    // captures the local vector.
    CEng::SetConsoleEcho(nullptr);
    ASSERT_EQ(echoed.size(), 1u);
    // The echo gets exactly one call, with "ERROR," in front of the returned line.
    EXPECT_EQ(echoed[0], "ERROR," + line);
}

TEST_F(ErrorReportTest, UnwritableLogIsSkippedSilently) {
    // A folder where the log file should be: the report still returns its line.
    std::filesystem::create_directories(dir.Path() / "output" / "error.txt");
    const std::string line = CEng::ReportError("CEng", "nowhere to go");
    EXPECT_NE(line.find("nowhere to go"), std::string::npos);
}

// Build key "10" = 3 shows the line in a box and raises the quit request; other values do neither.
TEST_F(ErrorReportTest, BuildKeyTenEqualThreeIsFatal) {
    struct Case {
        const char* ini;
        uint8_t key10;
        bool fatal;
    };
    // Each case uses its own ini file, so the two settings stores do not share a file.
    for (const Case& c : {Case{"a.ini", 3, true}, Case{"b.ini", 2, false}}) {
        SCOPED_TRACE(static_cast<int>(c.key10));
        CEng::ClearQuitRequest();
        // The value under test sits at index 9 of the eleven block bytes; the other bytes are the
        // same in both cases.
        const auto block = testsupport::MakeBuildBlock({0, 0, 0, 1, 0, 0, 0, 0, 0, c.key10, 3});
        CSettings store(dir.File(c.ini), block);
        CEng::SetSettingsStore(&store);
        std::string caption, text;
        SetMessageBoxHandler([&](const char* boxCaption, const char* boxText) {
            caption = boxCaption;
            text = boxText;
        });
        const std::string line = CEng::ReportError("Kiln", "boom");
        // The box handler and the settings store are put back before the checks, since the handler
        // captures locals and g_Settings is the normal store.
        SetMessageBoxHandler(nullptr);
        CEng::SetSettingsStore(&g_Settings);
        // Fatal means a box captioned "Fatal application error" whose text is exactly the returned
        // line.
        EXPECT_EQ(caption == "Fatal application error" && text == line, c.fatal);
        EXPECT_EQ(CEng::IsQuitRequested() != 0, c.fatal);
    }
    // Clears the quit request raised by the fatal case, so it does not reach later tests.
    CEng::ClearQuitRequest();
}

}  // namespace

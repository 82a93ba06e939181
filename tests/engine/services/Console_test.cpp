/*
 * Drives the console's command parser, history, typed line and output through its static
 * interface, with no video device. The fixture passes Console::Create stub services that record
 * handle reads and writes, journal exports and screenshot paths in the fixture's own members, plus
 * a view that collects shown lines. Destroy in TearDown clears the console between tests.
 * Printed() returns only the lines added since its last call, so tests call it first to skip
 * earlier output.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ConsoleSink.h"
#include "engine/core/Eng.h"
#include "engine/core/MessageBox.h"
#include "engine/services/Console.h"
#include "support/TestSupport.h"

using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Console::Services services;
        // Handles come from a case-sensitive map holding both main and Main with different values,
        // so the output shows which case the console passed on.
        services.getHandle = [this](const char* name, float* value) {
            auto it = handles.find(name);
            if (it == handles.end()) {
                return false;
            }
            *value = it->second;
            return true;
        };
        services.setHandle = [this](const char* name, float value) {
            handles[name] = value;
            return true;
        };
        services.exportJournal = [this](const char* merge) {
            exported.push_back(merge != nullptr ? merge : "<none>");
            testsupport::WriteText(dir.File("output/journal.txt"), "Journal 7\nGame Plays,3\n");
            return true;
        };
        services.writeScreenshot = [this](const std::string& path) {
            shots.push_back(path);
            testsupport::WriteText(path, "picture");
            return true;
        };
        services.dataFolder = [this] { return dir.Path().string(); };
        Console::View view;
        view.appendLine = [this](const std::string& line) { shown.push_back(line); };
        Console::Create(std::move(services), std::move(view));
        // The output folder has to exist before an export writes journal.txt into it.
        std::filesystem::create_directories(dir.Path() / "output");
        // The startup notices are already in Lines, so counting starts after them.
        firstLine = Console::Lines().size();
    }
    void TearDown() override { Console::Destroy(); }

    // Lines printed since the last call.
    std::vector<std::string> Printed() {
        const auto& lines = Console::Lines();
        std::vector<std::string> out(lines.begin() + static_cast<long>(firstLine), lines.end());
        firstLine = lines.size();
        return out;
    }

    ScratchDir dir{"console"};
    WorkingDirectory cwd{dir.Path()};
    std::map<std::string, float> handles{{"main", 250.0f}, {"Main", -40.5f}};
    std::vector<std::string> exported;
    std::vector<std::string> shots;
    std::vector<std::string> shown;
    size_t firstLine = 0;
};

TEST_F(ConsoleTest, StartsWithNoticesAndTheTenCommands) {
    // There are ten built-in commands, and the last line shown at startup is the version notice.
    EXPECT_EQ(Console::CommandCount(), 10u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Application version, unknown");
    EXPECT_FALSE(Console::IsVisible());
}

TEST_F(ConsoleTest, FirstWordPicksTheFirstCommandItBegins) {
    struct Case {
        const char* line;
        bool ran;
    };
    // After leading blanks, the first word is matched case-insensitively as a prefix of a command
    // name. A word longer than every name, such as helpme, runs nothing.
    for (const Case& c : {Case{"hel", true}, Case{"HELP", true}, Case{"xyzzy", false},
                          Case{"  debug on", true}, Case{"helpme", false}}) {
        EXPECT_EQ(Console::Execute(c.line), c.ran) << c.line;
    }
    Console::Show();
    EXPECT_TRUE(Console::Execute("h"));  // "hide" comes before "Handle" and "help"
    EXPECT_FALSE(Console::IsVisible());
}

TEST_F(ConsoleTest, TypedHaGetMainReadsTheHandleInLowerCase) {
    Printed();
    // Characters typed one at a time are lower-cased on Enter, so the lookup uses main (250)
    // rather than Main, and history stores the lower-cased line. Enter also prints an empty line
    // first and clears the typed line.
    for (char c : std::string("ha get Main")) {
        Console::TypeCharacter(c);
    }
    Console::Enter();
    EXPECT_EQ(Printed(), (std::vector<std::string>{"", "Handle \"main\" = 250.000000"}));
    EXPECT_EQ(Console::TypedLine(), "");
    EXPECT_EQ(Console::History().back(), "ha get main");

    // Submit keeps the case, so set reaches Main.
    Console::Submit("Handle set Main 99.5");
    EXPECT_FLOAT_EQ(handles["Main"], 99.5f);
    // A subcommand other than get or set still prints the handle line, with the value 0.
    Console::Submit("Handle peek Main");
    EXPECT_EQ(Printed().back(), "Handle \"Main\" = 0.000000");
}

TEST_F(ConsoleTest, UnknownCommandIsSaidAndRemembered) {
    Printed();
    // An unknown command is reported, yet it still goes into history.
    Console::Submit("frobnicate now");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Unknown command."}));
    EXPECT_EQ(Console::History().size(), 1u);
}

TEST_F(ConsoleTest, BroadcastMessageAndAlert) {
    Printed();
    // Message prints its text framed by the banner and by blank lines.
    Console::Submit("Message Doors close at ten");
    const std::string banner = Console::kBanner;
    EXPECT_EQ(Printed(),
              (std::vector<std::string>{"", banner, "", "Doors close at ten", "", banner, ""}));
    std::string caption, text;
    // Alert goes to the message box handler, caption included. The handler is reset right
    // afterwards so that later alerts do not write into these locals.
    SetMessageBoxHandler([&](const char* c, const char* t) {
        caption = c;
        text = t;
    });
    Console::Submit("Alert Cabinet 4 needs paper");
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(caption, "Boardcast Alert");
    EXPECT_EQ(text, "Cabinet 4 needs paper");
}

TEST_F(ConsoleTest, DumpJournalExportsAndPrintsIt) {
    Printed();
    // The second word selects what to dump: JOURNALS still counts as journal, a third word is
    // passed on as the merge name, and dump settings exports nothing. Each export's file is
    // printed, so its first line appears twice.
    Console::Submit("dump journal");
    Console::Submit("dump JOURNALS old.dat");
    Console::Submit("dump settings");
    EXPECT_EQ(exported, (std::vector<std::string>{"<none>", "old.dat"}));
    const auto lines = Printed();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Journal 7"), 2);
}

TEST_F(ConsoleTest, HelpListsEveryOtherCommandWithItsHint) {
    Printed();
    Console::Submit("help");
    const auto lines = Printed();
    // A command with a hint prints as its name, a spaced dash, then the hint; reset has no hint
    // and appears bare.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], "savescreen   -   <optional:format pathname>");
    EXPECT_EQ(lines[2], "reset");
    EXPECT_EQ(lines[9], "Alert   -   <message text>");
}

TEST_F(ConsoleTest, ScreenshotsAreNumberedFromZero) {
    // Numbers are kept per format: two png shots take 000 and 001, and the call without a format
    // falls back to jpg, starting again at 000. A leading dot, upper case and a trailing comma are
    // stripped from the format.
    Console::Submit("savescreen png");
    Console::Submit("savescreen .PNG,");
    Console::Submit("savescreen");
    EXPECT_EQ(shots,
              (std::vector<std::string>{"ScreenShots/Screen000.png", "ScreenShots/Screen001.png",
                                        "ScreenShots/Screen000.jpg"}));
    EXPECT_EQ(Printed().back(), "\"ScreenShots/Screen000.jpg\" saved.");
}

TEST_F(ConsoleTest, HistoryKeepsTenAndRecallsRoundTheRing) {
    // Eleven submissions overflow the ten-entry history and drop debug 0. HistoryUp takes the
    // oldest entry into the typed line and rotates it to the back; HistoryDown turns the ring the
    // other way and brings it back to the front.
    for (int i = 0; i < 11; ++i) {
        Console::Submit("debug " + std::to_string(i));
    }
    ASSERT_EQ(Console::History().size(), 10u);
    EXPECT_EQ(Console::History().front(), "debug 1") << "the oldest was dropped";
    EXPECT_EQ(Console::HistoryUp(), "debug 1");
    EXPECT_EQ(Console::TypedLine(), "debug 1");
    EXPECT_EQ(Console::History().back(), "debug 1");
    EXPECT_EQ(Console::HistoryDown(), "debug 1");
    EXPECT_EQ(Console::History().front(), "debug 1");
}

TEST_F(ConsoleTest, TypedLineHoldsFiftyCharacters) {
    // The 51st character is dropped at the fifty-character limit.
    for (int i = 0; i < 51; ++i) {
        Console::TypeCharacter('a');
    }
    EXPECT_EQ(Console::TypedLine().size(), 50u);
    Console::Backspace();
    EXPECT_EQ(Console::TypedLine().size(), 49u);
}

TEST_F(ConsoleTest, CommandsAreUniqueAndEchoesArrive) {
    // Names are compared without case, so HELP clashes with help and prints a warning. A null name
    // or a null handler is refused.
    EXPECT_FALSE(Console::AddCommand(
        "HELP", [](const char*) {}, nullptr));
    EXPECT_EQ(Printed().back(), "Additional console command ( \"HELP\" ) already exists!");
    EXPECT_FALSE(Console::AddCommand(
        nullptr, [](const char*) {}, nullptr));
    EXPECT_FALSE(Console::AddCommand("x", nullptr, nullptr));
    int runs = 0;
    EXPECT_TRUE(Console::AddCommand(
        "zap", [&](const char*) { ++runs; }, nullptr));
    Console::Submit("zap");
    EXPECT_EQ(runs, 1);

    // ConsolePrint and ReportError reach the console from the engine core. The error line gains an
    // ERROR, prefix and loses its newline.
    ConsolePrint("Audio device, %s.", "DirectSound");
    EXPECT_EQ(Printed().back(), "Audio device, DirectSound.");
    const std::string line = CEng::ReportError("CNode2D", "missing.png");
    EXPECT_EQ(Printed().back() + "\n", "ERROR," + line);
}

TEST_F(ConsoleTest, QuitHidesAndRequestsQuit) {
    // The quit request is global engine state, so it is cleared both before and after to keep
    // other tests unaffected.
    CEng::ClearQuitRequest();
    Console::Show();
    ASSERT_TRUE(Console::IsVisible());
    EXPECT_EQ(CEng::IsQuitRequested(), 0);
    Console::Submit("quit");
    EXPECT_FALSE(Console::IsVisible());
    EXPECT_NE(CEng::IsQuitRequested(), 0);
    CEng::ClearQuitRequest();
}

}  // namespace

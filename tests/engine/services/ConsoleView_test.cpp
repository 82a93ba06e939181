// The console on a real (headless) video device: Escape, typing into the GUI's edit box, Enter,
// the picture kept at opening, and the handle command on the engine's game settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/core/Eng.h"
#include "engine/services/Console.h"
#include "engine/services/ConsoleView.h"
#include "engine/services/GameSettings.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "support/TestSupport.h"

using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

namespace {

class ConsoleViewTest : public ::testing::Test {
protected:
    // A headless device of 800 by 600 at 32 bits gives a real GUI without a window. The console is
    // created on it, so each test starts with the startup notices already printed.
    void SetUp() override {
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, true));
        ASSERT_TRUE(CreateEngineConsole(g_VideoDevice));
    }
    void TearDown() override {
        // Teardown runs in the reverse order of creation: the console goes before the device it
        // was created on.
        DestroyEngineConsole();
        g_VideoDevice.Close();
    }
    // Posts a press and then a release, as a keyboard would. The text travels only in the event's
    // character, so a single key code can carry any character.
    void Key(irr::EKEY_CODE key, wchar_t character = 0) {
        for (bool down : {true, false}) {
            irr::SEvent event{};
            event.EventType = irr::EET_KEY_INPUT_EVENT;
            event.KeyInput.Key = key;
            event.KeyInput.Char = character;
            event.KeyInput.PressedDown = down;
            RendererDevice()->postEventFromUser(event);
        }
    }
    void Type(const std::string& text) {
        for (char c : text) {
            // The byte passes through unsigned char so that values above 127 do not become
            // negative wide characters.
            Key(irr::KEY_KEY_A, static_cast<wchar_t>(static_cast<unsigned char>(c)));
        }
    }
    void Frame() {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    bool Printed(const std::string& line) {
        const auto& lines = Console::Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    ScratchDir dir{"consoleview"};
    // The working directory moves into the scratch folder, so the relative ScreenShots path
    // checked below lands there.
    WorkingDirectory cwd{dir.Path()};
};

TEST_F(ConsoleViewTest, EscapeOpensTypingRunsAndScreenshotsSave) {
    EXPECT_TRUE(Printed("Application version, unknown"));
    Key(irr::KEY_ESCAPE);
    EXPECT_TRUE(Console::IsVisible());
    Frame();  // the picture is taken, then the window shows
    EXPECT_FALSE(g_VideoDevice.LastFrame().empty());

    Type("Handle set Main 123");
    Key(irr::KEY_RETURN, L'\r');
    // The typed line goes through the GUI edit box into the console and reaches the engine's
    // global game settings.
    EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main"), 123.0f);
    EXPECT_TRUE(Printed("Handle \"Main\" = 123.000000"));
    EXPECT_EQ(Console::History().back(), "Handle set Main 123") << "not lower-cased here";

    Type("savescreen png");
    Key(irr::KEY_RETURN, L'\r');
    // The first png screenshot is numbered 000.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "ScreenShots" / "Screen000.png"));
    EXPECT_TRUE(Printed("\"ScreenShots/Screen000.png\" saved."));

    Key(irr::KEY_ESCAPE);
    EXPECT_FALSE(Console::IsVisible());
}

TEST_F(ConsoleViewTest, ErrorsAreEchoed) {
    // ReportError returns the logged line, which the console shows with an ERROR, prefix.
    const std::string line = CEng::ReportError("CNode2D", "a broken picture");
    std::string echoed = "ERROR," + line;
    echoed.pop_back();  // the line's own newline is not shown
    EXPECT_TRUE(Printed(echoed));
}

}  // namespace

namespace {

// Only the latest lines are kept, in the console's list and in its window alike.
TEST_F(ConsoleViewTest, OnlyTheLatestLinesAreKept) {
    const size_t extra = 25;
    for (size_t i = 0; i < Console::kKeptLines + extra; ++i) {
        Console::Print("line %zu", i);
    }
    const auto& lines = Console::Lines();
    ASSERT_EQ(lines.size(), Console::kKeptLines);
    EXPECT_EQ(lines.front(), "line " + std::to_string(extra));
    EXPECT_EQ(lines.back(), "line " + std::to_string(Console::kKeptLines + extra - 1));
    // Depth-first walk over the GUI tree to the first list box, which holds the console window's
    // lines.
    irr::gui::IGUIElement* root = RendererGui()->getRootGUIElement();
    std::vector<irr::gui::IGUIElement*> open = {root};
    irr::gui::IGUIListBox* list = nullptr;
    while (!open.empty() && list == nullptr) {
        irr::gui::IGUIElement* element = open.back();
        open.pop_back();
        if (element->getType() == irr::gui::EGUIET_LIST_BOX) {
            list = static_cast<irr::gui::IGUIListBox*>(element);
        }
        for (irr::gui::IGUIElement* child : element->getChildren()) {
            open.push_back(child);
        }
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItemCount(), Console::kKeptLines);
    // This fixed text matches the last line only when kKeptLines is 1000, since the last index
    // printed is kKeptLines + 25 - 1.
    EXPECT_STREQ(list->getListItem(list->getItemCount() - 1), L"line 1024");
}

}  // namespace

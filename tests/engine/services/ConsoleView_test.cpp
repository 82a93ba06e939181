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
    void SetUp() override {
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, true));
        ASSERT_TRUE(CreateEngineConsole(g_VideoDevice));
    }
    void TearDown() override {
        DestroyEngineConsole();
        g_VideoDevice.Close();
    }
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
    EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main"), 123.0f);
    EXPECT_TRUE(Printed("Handle \"Main\" = 123.000000"));
    EXPECT_EQ(Console::History().back(), "Handle set Main 123") << "not lower-cased here";

    Type("savescreen png");
    Key(irr::KEY_RETURN, L'\r');
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "ScreenShots" / "Screen000.png"));
    EXPECT_TRUE(Printed("\"ScreenShots/Screen000.png\" saved."));

    Key(irr::KEY_ESCAPE);
    EXPECT_FALSE(Console::IsVisible());
}

TEST_F(ConsoleViewTest, ErrorsAreEchoed) {
    const std::string line = CEng::ReportError("CNode2D", "a broken picture");
    std::string echoed = "ERROR," + line;
    echoed.pop_back();  // the line's own newline is not shown
    EXPECT_TRUE(Printed(echoed));
}

}  // namespace

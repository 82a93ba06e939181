// The frame hook and what runs through it: input scripts, the frame limit and the screenshots of
// announced screens.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/StartGame.h"
#include "support/GameHarness.h"

using namespace testsupport;

TEST(RunControls, AnInputScriptReachesTheInputRecordAtItsFrames) {
    GameSession session("controls-script");
    ASSERT_TRUE(session.CreateEnvironment());
    std::vector<SInputStep> steps = {MoveAt(1, 100, 200)};
    for (const SInputStep& step : ClickAt(3, 400, 300)) {
        steps.push_back(step);
    }
    SInputStep key = KeyAt(-1, 'a');
    key.seconds = 0.5;  // twelve frames of 1/24 s
    steps.push_back(key);
    const uint64_t start = EngineClock::Now();
    InputScript script(steps);

    struct SSeen {
        int32_t mouseX, mouseY, presses, releases, keyPresses;
        uint8_t pressed;
        double seconds;
    };
    std::vector<SSeen> seen;
    for (int frame = 0; frame < 16; ++frame) {
        g_VideoDevice.BeginFrame();
        const double seconds = static_cast<double>(EngineClock::Now() - start) /
                               static_cast<double>(EngineClock::kFrequency);
        seen.push_back({g_Input.mouseX, g_Input.mouseY, g_Input.left.presses, g_Input.left.releases,
                        g_Input.keyPresses, g_Input.left.pressed, seconds});
        g_Input.ClearEvents();
        g_VideoDevice.EndFrame();
    }
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Frames(), 16);
    EXPECT_EQ(seen[0].mouseX, 0);
    EXPECT_EQ(seen[1].mouseX, 100);
    EXPECT_EQ(seen[1].mouseY, 200);
    EXPECT_EQ(seen[2].presses, 0);
    EXPECT_EQ(seen[3].presses, 1);
    EXPECT_EQ(seen[3].pressed, 1);
    EXPECT_EQ(seen[3].mouseX, 400);
    EXPECT_EQ(seen[3].releases, 0);
    EXPECT_EQ(seen[4].releases, 1);
    // The key comes with the first frame that begins half a second after the script's start.
    for (const SSeen& frame : seen) {
        EXPECT_EQ(frame.keyPresses, frame.seconds >= 0.5 ? 1 : 0) << frame.seconds;
    }
    EXPECT_EQ(seen.back().keyPresses, 1);
}

TEST(RunControls, FrameHooksRunInOrderAndLeaveWhenRemoved) {
    GameSession session("controls-hooks");
    ASSERT_TRUE(session.CreateEnvironment());
    std::vector<std::string> calls;
    const int32_t first = g_VideoDevice.AddFrameHook([&](int32_t) { calls.push_back("first"); });
    int32_t second = 0;
    second = g_VideoDevice.AddFrameHook([&](int32_t) {
        calls.push_back("second");
        g_VideoDevice.RemoveFrameHook(second);  // a hook may remove itself
    });
    session.RunFrames(2);
    g_VideoDevice.RemoveFrameHook(first);
    session.RunFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(g_VideoDevice.FrameHookCount(), 0u);
}

// The whole program path in one process: boot, environment, scene set-up, the front end until the
// frame limit, with a screenshot of every announced screen.
TEST(RunControls, ABootStopsAtItsFrameLimitWithAShotOfEveryScreen) {
    GameSession session("controls-boot");
    const std::string shots = (session.Folder() / "shots").string();
    SRunOptions run = GetRunOptions();
    run.frameLimit = 30;
    run.shotsFolder = shots;
    SetRunOptions(run);
    SMainCycleSteps steps;
    steps.initialiseGameScene = [] { return true; };  // the assets are not built for this test
    SetMainCycleSteps(steps);
    CEng::SetGameEntry(StartGame);
    const int32_t before = g_VideoDevice.FrameCounter();
    CEng::Boot();
    CEng::SetGameEntry(nullptr);
    EXPECT_FALSE(BootFailed()) << session.ErrorLog();
    EXPECT_EQ(g_VideoDevice.FrameCounter() - before, 30);
    EXPECT_EQ(g_VideoDevice.FrameHookCount(), 0u) << "the run's controls are removed";
    EXPECT_FALSE(ScreenShots::IsOn());
    // The first frame of each screen; a settled picture may follow one, named to sort after it.
    std::vector<std::string> requested;
    for (const std::string& path : ScreenShots::Requested()) {
        if (!path.ends_with(".settled.png")) {
            requested.push_back(path);
        }
    }
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_TRUE(requested[0].ends_with("-loading.png")) << requested[0];
    EXPECT_TRUE(requested[1].ends_with("-frontend.png")) << requested[1];
    EXPECT_TRUE(std::filesystem::exists(requested[1])) << requested[1];
    EXPECT_EQ(CurrentScreen(), "frontend");
}

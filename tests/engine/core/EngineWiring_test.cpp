// The engine's wiring on a booted headless engine: each part is there after
// InstallEngineWiring and gone after RemoveEngineWiring.
#include "engine/core/EngineWiring.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneLights.h"
#include "engine/audio/Audio.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/core/EngineClock.h"
#include "engine/services/Console.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// Per-frame callback for the test node; counts how many times a frame calls it.
int g_FrameCalls = 0;
bool CountFrames(CNode3D*, CNode3D*) {
    ++g_FrameCalls;
    return true;
}

// Look expects "Back" to become a 2D node and "Board" a 3D node; the all-null row ends the table.
const SMediaRow kTable[] = {
    {"Back", "Back.image", 1, {nullptr}},
    {"Board", "Board.model", 1, {nullptr}},
    {nullptr, nullptr, 0, {nullptr}},
};

class EngineWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetFrameRate(0);
        // Boots a headless 800x600 video device and a one-channel loopback audio output. No wiring
        // is installed yet.
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        ASSERT_TRUE(g_Audio.CreateLoopback(1));
        // Making the loopback output current means the alGetListener3f queries in ListenerX read
        // its listener.
        g_Audio.Output()->MakeCurrent();
    }
    void TearDown() override {
        // Removes the wiring first, then closes audio and video. It also puts back the default
        // frame rate and real time, so later tests start from the normal state.
        RemoveEngineWiring();
        g_Audio.Close();
        g_VideoDevice.Close();
        g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
        EngineClock::UseRealTime();
    }

    static float ListenerX() {
        float x = 0, y = 0, z = 0;
        alGetListener3f(AL_POSITION, &x, &y, &z);
        return x;
    }
    // One frame with the camera moved to x: did the listener move?
    bool ListenerFollowsCameraTo(float x) {
        // Each Look passes a different camera x (1, 2, 3, 4), so a listener that follows the
        // camera always ends at a new position.
        const float before = ListenerX();
        RendererCamera()->setPosition(irr::core::vector3df(x, 0, 0));
        // Updates the camera's absolute position now, so this frame already sees the move.
        RendererCamera()->updateAbsolutePosition();
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
        return ListenerX() != before;
    }

    // Counts Look calls so that each call adds its light under a new instance name.
    int m_Looks = 0;

    // What the wiring is seen to do, part by part.
    struct Seen {
        bool mediaMade, listenerFollows, console, nodeCallbacks, lights;
    };
    Seen Look(float cameraX) {
        Seen seen{};
        // Both nodes must be found for mediaMade. The library is cleared right after, so the next
        // Look starts empty.
        g_MediaLibrary.Load(kTable, false);
        seen.mediaMade = g_MediaLibrary.FindNode2D("Back") != nullptr &&
                         g_MediaLibrary.FindNode3D("Board") != nullptr;
        g_MediaLibrary.Clear();
        // The console counts as wired only if the console exists and the video device has an event
        // filter.
        seen.console = Console::Exists() && CVideoDevice::HasEventFilter();
        const float place[3] = {0, 0, 0};
        const float colour[4] = {1, 1, 1, 1};
        const std::string instance = "#" + std::to_string(++m_Looks);  // a new light each look
        seen.lights =
            g_SceneLights.AddLight("TorchLight", instance.c_str(), place, colour, 100.0f, 0) &&
            g_SceneLights.Show("TorchLight", instance.c_str());
        // The node exists only for this Look. Exactly one callback during the single frame shows
        // the per-frame hook is installed once.
        CNode3D node;
        EXPECT_TRUE(node.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
        node.SetName("wired");
        node.callback = CountFrames;
        g_FrameCalls = 0;
        seen.listenerFollows = ListenerFollowsCameraTo(cameraX);
        seen.nodeCallbacks = g_FrameCalls == 1;
        return seen;
    }
};

TEST_F(EngineWiringTest, ABootedEngineHasEveryPartAndLosesThemOnRemoval) {
    // Before InstallEngineWiring, none of the five parts may be seen.
    const Seen before = Look(1.0f);
    EXPECT_FALSE(before.mediaMade);
    EXPECT_FALSE(before.listenerFollows);
    EXPECT_FALSE(before.console);
    EXPECT_FALSE(before.nodeCallbacks);
    EXPECT_FALSE(before.lights);

    ASSERT_TRUE(InstallEngineWiring(g_VideoDevice));
    const Seen wired = Look(2.0f);
    EXPECT_TRUE(wired.mediaMade) << "the media factory";
    EXPECT_TRUE(wired.listenerFollows) << "the camera listener";
    EXPECT_TRUE(wired.console) << "the console";
    EXPECT_TRUE(wired.nodeCallbacks) << "the 3D per-frame hooks";
    EXPECT_TRUE(wired.lights) << "the scene lights";

    // Installing again replaces the wiring rather than doubling it.
    ASSERT_TRUE(InstallEngineWiring(g_VideoDevice));
    // Exactly one callback per frame after a second install shows the hooks were replaced, not
    // added twice.
    EXPECT_TRUE(Look(3.0f).nodeCallbacks);

    // TearDown calls RemoveEngineWiring again after this, so removing twice must be harmless.
    RemoveEngineWiring();
    const Seen removed = Look(4.0f);
    EXPECT_FALSE(removed.mediaMade);
    EXPECT_FALSE(removed.listenerFollows);
    EXPECT_FALSE(removed.console);
    EXPECT_FALSE(removed.nodeCallbacks);
    EXPECT_FALSE(removed.lights);
}

}  // namespace

/*
 * Tests for CSceneLights: the static BuildTrack that fills per-channel fade tracks, and the light
 * set attached to a scene that names, hides, shows and fades lights. Tracks end at the first -1.0f
 * entry, which TrackLength reads back. Fades step only inside Update, and only when the frame
 * source has moved on and the virtual clock has passed one display interval. The fixture drives
 * both through Frame. The last tests attach the set to the global video device, whose BeginFrame
 * and EndFrame step the fades, and check that a detached set refuses every operation.
 */
#include <gtest/gtest.h>

#include "engine/assets/SceneLights.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"

namespace {

// Counts entries before the first -1.0f sentinel, so a channel with no sentinel counts as
// kTrackLength.
int TrackLength(const std::array<float, CSceneLights::kTrackLength>& channel) {
    int n = 0;
    while (n < CSceneLights::kTrackLength && channel[static_cast<size_t>(n)] != -1.0f) {
        ++n;
    }
    return n;
}

TEST(FadeTrack, RampsToTheExactTarget) {
    CSceneLights::Track track;
    const float from[3] = {0.0f, 1.0f, 0.5f};
    const float to[3] = {1.0f, 0.0f, 0.5f};
    // Two seconds at 24 frames per second is 48 frames, so each changing channel gets 48 entries.
    CSceneLights::BuildTrack(from, to, 24.0f * 2.0f, track);
    // Red rises over 48 steps and ends exactly at 1; green falls; blue does not move.
    const int red = TrackLength(track[0]);
    EXPECT_EQ(red, 48);
    EXPECT_EQ(track[0][0], 0.0f);
    EXPECT_EQ(track[0][47], 1.0f);
    // Entry i lies on the ramp from + (to - from) * i / frames: 0 + 1 * 24 / 48 = 0.5. Only the
    // last entry is set to the target itself, since 47 / 48 would fall short of 1.
    EXPECT_FLOAT_EQ(track[0][24], 0.5f) << "on the ramp, not drifting from it";
    for (int i = 1; i < red; ++i) {
        EXPECT_GT(track[0][static_cast<size_t>(i)], track[0][static_cast<size_t>(i - 1)]);
    }
    EXPECT_EQ(TrackLength(track[1]), 48);
    EXPECT_EQ(track[1][47], 0.0f);
    EXPECT_EQ(TrackLength(track[2]), 0) << "an unchanged channel gets no entries";
}

TEST(FadeTrack, StepsFollowTheFrameCount) {
    struct Case {
        float from, to, frames;
        int steps;
    };
    // The last two cases have fewer than one frame, 0.5 and 0, and still expect a single step that
    // lands on the target.
    const Case cases[] = {
        {0.0f, 1.0f, 48.0f, 48}, {1.0f, 0.0f, 12.0f, 12}, {0.2f, 0.9f, 60.0f, 60},
        {0.0f, 0.5f, 24.0f, 24}, {0.0f, 1.0f, 0.5f, 1},   {0.3f, 0.1f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        CSceneLights::Track track;
        const float from[3] = {c.from, 0, 0};
        const float to[3] = {c.to, 0, 0};
        CSceneLights::BuildTrack(from, to, c.frames, track);
        const int n = TrackLength(track[0]);
        EXPECT_EQ(n, c.steps) << c.from << " to " << c.to << " over " << c.frames;
        EXPECT_EQ(track[0][static_cast<size_t>(n - 1)], c.to) << "a fade ends on its target";
    }
}

TEST(FadeTrack, LongFadesAreCutAtTheTrackLength) {
    CSceneLights::Track track;
    const float from[3] = {0.0f, 0.0f, 0.0f};
    const float to[3] = {1.0f, 0.0f, 0.0f};
    // 24 * 60 = 1440 frames is more than one track holds, so the ramp is cut short and the target
    // is written as the final entry.
    CSceneLights::BuildTrack(from, to, 24.0f * 60.0f, track);
    ASSERT_EQ(TrackLength(track[0]), 511);
    EXPECT_NEAR(track[0][509], 509.0f / 1440.0f, 1e-4f) << "the first 510 steps follow the ramp";
    EXPECT_EQ(track[0][510], 1.0f) << "the 511th is the exact target";
}

// Fades in virtual time, stepped by Update as the frame cycle would: `frame` counts rendered
// frames and each frame moves the clock on by 1/24 s.
class SceneLightsTest : public ::testing::Test {
protected:
    // The null Irrlicht device gives a scene manager with no window. The frame source captures
    // this, so it reads the fixture's frame counter each time it is called.
    void SetUp() override {
        device = irr::createDevice(irr::video::EDT_NULL);
        ASSERT_NE(device, nullptr);
        EngineClock::UseVirtualTime();
        lights.Attach(
            device->getSceneManager(), [this] { return frame; }, 24);
    }
    // Detaches before the device is dropped, while the scene manager the lights live in still
    // exists.
    void TearDown() override {
        lights.Detach();
        EngineClock::UseRealTime();
        if (device != nullptr) {
            device->drop();
        }
    }
    bool Add(const char* group, const char* instance) {
        const float position[3] = {0, 0, 0};
        const float colour[4] = {1, 1, 1, 1};
        return lights.AddLight(group, instance, position, colour, 100.0f, 0);
    }
    // One rendered frame at 24 per second.
    void Frame() {
        // Both the counter and the clock move, because a step needs a new frame and a full
        // interval to have passed.
        ++frame;
        EngineClock::AdvanceSeconds(1.0 / 24.0);
        lights.Update();
    }
    const irr::video::SColorf& Diffuse(size_t i) {
        return lights.Node(i)->getLightData().DiffuseColor;
    }

    irr::IrrlichtDevice* device = nullptr;
    uint32_t frame = 1;
    CSceneLights lights;
};

TEST_F(SceneLightsTest, NamesMatchByTheStoredPrefix) {
    EXPECT_TRUE(Add("Dynamic", "#1"));
    EXPECT_TRUE(Add("Dynamic", "#2"));
    EXPECT_TRUE(Add("TorchLight", "#1"));
    // The lower-case group is refused as a duplicate of "Dynamic", so AddLight's duplicate check
    // ignores case.
    EXPECT_FALSE(Add("dynamic", "#1")) << "same group and instance";
    EXPECT_EQ(lights.LightCount(), 3u);

    // A null group and instance select every light, so all three are hidden.
    EXPECT_TRUE(lights.Hide(nullptr, nullptr));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(lights.Node(i)->isVisible());
    }
    EXPECT_TRUE(lights.Show("DynamicLights", "#2"));  // stored "Dynamic" begins the request
    EXPECT_FALSE(lights.Node(0)->isVisible());
    EXPECT_TRUE(lights.Node(1)->isVisible());
    // No stored group is a prefix of "TV", so nothing matches and Show reports false.
    EXPECT_FALSE(lights.Show("TV", "#1"));
}

TEST_F(SceneLightsTest, TwoSecondFadeTakesFortyEightFramesAndEndsOnTarget) {
    ASSERT_TRUE(Add("TV", "#1"));
    const float from[4] = {0, 0, 0, 1};
    const float to[4] = {1, 0.5f, 0, 1};
    EXPECT_EQ(lights.FadeColour("tv", "#1", from, to, 2.0f), 0) << "fades need the exact group";
    ASSERT_EQ(lights.FadeColour("TV", "#1", from, to, 2.0f), 1);
    EXPECT_EQ(Diffuse(0).r, 0.0f) << "the fade starts from its start colour at once";

    // Without a new frame the fade waits, however much time passes and however often it is
    // asked to step.
    EngineClock::AdvanceSeconds(5.0);
    lights.Update();
    lights.Update();
    EXPECT_EQ(Diffuse(0).r, 0.0f);
    EXPECT_TRUE(lights.IsFading(0));

    std::vector<float> reds;
    // The 600 cap ends the loop if the fade never reports done.
    while (lights.IsFading(0) && reds.size() < 600) {
        Frame();
        reds.push_back(Diffuse(0).r);
    }
    EXPECT_EQ(reds.size(), 48u);
    EXPECT_EQ(Diffuse(0).r, 1.0f);
    EXPECT_EQ(Diffuse(0).g, 0.5f);
    EXPECT_EQ(Diffuse(0).b, 0.0f);
    EXPECT_EQ(Diffuse(0).a, 1.0f);
    for (size_t i = 1; i < reds.size(); ++i) {
        EXPECT_GT(reds[i], reds[i - 1]) << "step " << i;
    }
    Frame();
    EXPECT_EQ(Diffuse(0).r, 1.0f) << "an ended fade leaves the light alone";
}

TEST_F(SceneLightsTest, AStepWaitsForItsIntervalAndANewFadeReplacesARunningOne) {
    ASSERT_TRUE(Add("Dynamic", "#1"));
    ASSERT_TRUE(Add("Dynamic", "#2"));
    const float black[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    // A null instance selects both Dynamic lights, and the return value is the number of fades
    // started.
    ASSERT_EQ(lights.FadeColour("Dynamic", nullptr, black, white, 1.0f), 2);
    Frame();
    const float first = Diffuse(0).r;
    // Frames faster than the display rate: a new frame alone does not step.
    ++frame;
    EngineClock::AdvanceSeconds(0.01);
    lights.Update();
    EXPECT_EQ(Diffuse(0).r, first);
    EngineClock::AdvanceSeconds(0.04);
    lights.Update();
    EXPECT_GT(Diffuse(0).r, first);

    // Fading #2 back down takes over at once, with no wait for the running fade.
    ASSERT_EQ(lights.FadeColour("Dynamic", "#2", white, black, 0.5f), 1);
    EXPECT_EQ(Diffuse(1).r, 1.0f);
    int frames = 0;
    while (lights.IsFading(1) && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(Diffuse(1).r, 0.0f);
    EXPECT_TRUE(lights.IsFading(0)) << "the other light's fade goes on";

    // A fade to where it starts is over at once.
    ASSERT_EQ(lights.FadeColour("Dynamic", "#2", white, white, 3.0f), 1);
    EXPECT_FALSE(lights.IsFading(1));
}

// Attached to the video device, the frame cycle steps the fades: a game only calls BeginFrame
// and EndFrame.
TEST(SceneLightsOnTheDevice, TheFrameCycleStepsFades) {
    EngineClock::UseVirtualTime();
    // The quit request is cleared before the frame cycle runs below.
    CEng::ClearQuitRequest();
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 160, 120, 32, false, 0, false,
                                     false, false));
    {
        CSceneLights lights;
        // This overload takes the scene and frame rate from the device and lets the device's frame
        // cycle call Update.
        ASSERT_TRUE(lights.Attach(g_VideoDevice));
        g_VideoDevice.SetFrameRate(24);  // fades follow the rate set after attaching too
        const float p[3] = {0, 0, 0};
        const float from[4] = {0, 0, 0, 1};
        const float to[4] = {0, 0, 1, 1};
        ASSERT_TRUE(lights.AddLight("TorchLight", "#1", p, from, 50.0f, 0));
        g_VideoDevice.BeginFrame();
        // The fade is set between BeginFrame and EndFrame, as a game would set it during a frame.
        ASSERT_EQ(lights.FadeColour("TorchLight", "#1", from, to, 2.0f), 1);
        g_VideoDevice.EndFrame();
        int frames = 0;
        while (lights.IsFading(0) && frames < 200) {
            g_VideoDevice.BeginFrame();
            g_VideoDevice.EndFrame();
            ++frames;
        }
        EXPECT_EQ(frames, 48);
        EXPECT_EQ(lights.Node(0)->getLightData().DiffuseColor.b, 1.0f);
    }
    // The light set is gone: the frame cycle goes on without it.
    g_VideoDevice.BeginFrame();
    g_VideoDevice.EndFrame();
    g_VideoDevice.Close();
    // Restores the default rate on the global device, since the rate set above would otherwise
    // carry over into later tests.
    g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
    EngineClock::UseRealTime();
}

TEST(SceneLightsDetached, EveryOperationFails) {
    CSceneLights lights;
    const float p[3] = {0, 0, 0};
    const float c[4] = {1, 1, 1, 1};
    EXPECT_FALSE(lights.AddLight("Dynamic", "#1", p, c, 10, 0));
    EXPECT_FALSE(lights.Show(nullptr, nullptr));
    EXPECT_EQ(lights.FadeColour("Dynamic", "#1", c, c, 1.0f), 0);
    // On a detached set Update has nothing to step; the test only needs it to return.
    lights.Update();
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/assets/SceneLights.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"

namespace {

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
    CSceneLights::BuildTrack(from, to, 24.0f * 2.0f, track);
    // Red rises over about 48 steps and ends exactly at 1; green falls; blue does not move.
    const int red = TrackLength(track[0]);
    EXPECT_NEAR(red, 48, 1);
    EXPECT_EQ(track[0][0], 0.0f);
    EXPECT_EQ(track[0][static_cast<size_t>(red - 1)], 1.0f);
    for (int i = 1; i < red; ++i) {
        EXPECT_GT(track[0][static_cast<size_t>(i)], track[0][static_cast<size_t>(i - 1)]);
    }
    EXPECT_EQ(track[1][static_cast<size_t>(TrackLength(track[1]) - 1)], 0.0f);
    EXPECT_EQ(TrackLength(track[2]), 0) << "an unchanged channel gets no entries";
}

TEST(FadeTrack, LongFadesAreCutAtTheTrackLength) {
    CSceneLights::Track track;
    const float from[3] = {0.0f, 0.0f, 0.0f};
    const float to[3] = {1.0f, 0.0f, 0.0f};
    CSceneLights::BuildTrack(from, to, 24.0f * 60.0f, track);
    ASSERT_EQ(TrackLength(track[0]), 511);
    EXPECT_NEAR(track[0][509], 509.0f / 1440.0f, 1e-4f) << "the first 510 steps follow the ramp";
    EXPECT_EQ(track[0][510], 1.0f) << "the 511th is the exact target";
}

class SceneLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = irr::createDevice(irr::video::EDT_NULL);
        ASSERT_NE(device, nullptr);
        EngineClock::UseVirtualTime();
        lights.Attach(
            device->getSceneManager(), [this] { return frame.load(); }, 24);
    }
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

    irr::IrrlichtDevice* device = nullptr;
    std::atomic<uint32_t> frame{1};
    CSceneLights lights;
};

TEST_F(SceneLightsTest, NamesMatchByTheStoredPrefix) {
    EXPECT_TRUE(Add("Dynamic", "#1"));
    EXPECT_TRUE(Add("Dynamic", "#2"));
    EXPECT_TRUE(Add("TorchLight", "#1"));
    EXPECT_FALSE(Add("dynamic", "#1")) << "same group and instance";
    EXPECT_EQ(lights.LightCount(), 3u);

    EXPECT_TRUE(lights.Hide(nullptr, nullptr));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(lights.Node(i)->isVisible());
    }
    EXPECT_TRUE(lights.Show("DynamicLights", "#2"));  // stored "Dynamic" begins the request
    EXPECT_FALSE(lights.Node(0)->isVisible());
    EXPECT_TRUE(lights.Node(1)->isVisible());
    EXPECT_FALSE(lights.Show("TV", "#1"));
}

TEST_F(SceneLightsTest, FadeStepsOncePerRenderedFrameAndEndsOnTarget) {
    ASSERT_TRUE(Add("TV", "#1"));
    const float from[4] = {0, 0, 0, 1};
    const float to[4] = {1, 0.5f, 0, 1};
    EXPECT_EQ(lights.FadeColour("tv", "#1", from, to, 2.0f), 0) << "fades need the exact group";
    ASSERT_EQ(lights.FadeColour("TV", "#1", from, to, 2.0f), 1);

    const irr::video::SColorf& diffuse = lights.Node(0)->getLightData().DiffuseColor;
    // Without new frames the fade waits, however much time passes.
    EngineClock::AdvanceSeconds(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const float held = diffuse.r;

    int frames = 0;
    while (lights.IsFading(0) && frames < 200) {
        ++frame;
        ++frames;
        EngineClock::AdvanceSeconds(1.0 / 24.0);
        const float before = diffuse.r;
        // Wait (bounded) for the fade thread to take this frame's step.
        for (int i = 0; i < 200 && diffuse.r == before && lights.IsFading(0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_LE(held, 0.03f);
    EXPECT_NEAR(frames, 48, 2);
    EXPECT_EQ(diffuse.r, 1.0f);
    EXPECT_EQ(diffuse.g, 0.5f);
}

TEST(SceneLightsDetached, EveryOperationFails) {
    CSceneLights lights;
    const float p[3] = {0, 0, 0};
    const float c[4] = {1, 1, 1, 1};
    EXPECT_FALSE(lights.AddLight("Dynamic", "#1", p, c, 10, 0));
    EXPECT_FALSE(lights.Show(nullptr, nullptr));
    EXPECT_EQ(lights.FadeColour("Dynamic", "#1", c, c, 1.0f), 0);
}

}  // namespace

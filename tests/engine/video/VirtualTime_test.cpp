// Virtual time through the frame loop: each paced frame moves the engine clock by exactly one
// period whatever its work took, and effects and timers keep their lengths in frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/EngineClock.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/VideoDevice.h"

namespace {

constexpr uint64_t kSecond = EngineClock::kFrequency;

class VirtualFrames : public ::testing::Test {
protected:
    void SetUp() override { EngineClock::UseVirtualTime(); }
    void TearDown() override {
        for (const int32_t id : m_Hooks) {
            g_VideoDevice.RemoveFrameHook(id);
        }
        g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
        EngineClock::UseRealTime();
    }
    // One paced frame; `work` runs between BeginFrame and EndFrame, as a screen's step does.
    static void Frame(const std::function<void()>& work = {}) {
        g_VideoDevice.BeginFrame();
        if (work) {
            work();
        }
        g_VideoDevice.EndFrame();
    }
    void AddHook(CVideoDevice::FrameHook hook) {
        m_Hooks.push_back(g_VideoDevice.AddFrameHook(std::move(hook)));
    }
    // Frames in `seconds` at `rate`, rounded to the nearest (halves up).
    static int32_t FramesIn(double seconds, int32_t rate) {
        return static_cast<int32_t>(std::lround(seconds * rate));
    }

private:
    std::vector<int32_t> m_Hooks;
};

TEST_F(VirtualFrames, EveryFrameIsOneExactPeriodAtAnyRate) {
    for (const int32_t rate : {24, 25, 30, 60, 7}) {
        SCOPED_TRACE(rate);
        g_VideoDevice.SetFrameRate(rate);
        const uint64_t start = EngineClock::Now();
        for (uint64_t k = 1; k <= 3 * static_cast<uint64_t>(rate); ++k) {
            Frame();
            ASSERT_EQ(EngineClock::Now() - start, k * kSecond / static_cast<uint64_t>(rate))
                << "after frame " << k;
        }
        EXPECT_EQ(EngineClock::Now() - start, 3 * kSecond) << "no rounding adds up";
    }
}

TEST_F(VirtualFrames, SlowWorkInsideAFrameLeavesTheClockAlone) {
    g_VideoDevice.SetFrameRate(25);
    // Real work that takes longer than a frame, and polling that moves the virtual clock
    // (a yield is a millisecond of virtual time) inside a frame hook and a frame's step.
    AddHook([](int32_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(45));
        EngineClock::Yield();
        EngineClock::Yield();
    });
    CTimer stopwatch;
    stopwatch.Start(10.0f);
    const uint64_t start = EngineClock::Now();
    for (int i = 0; i < 10; ++i) {
        Frame([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EngineClock::Yield();
        });
    }
    EXPECT_EQ(EngineClock::Now() - start, 10 * kSecond / 25);
    EXPECT_FLOAT_EQ(stopwatch.GetElapsed(), 0.4f);
    // A skip of the clock on purpose between frames still counts: the frames go on from there.
    EngineClock::AdvanceSeconds(2.0);
    Frame();
    EXPECT_EQ(EngineClock::Now() - start, 10 * kSecond / 25 + 2 * kSecond + kSecond / 25);
}

// A walk that neither loops nor turns, made and first stepped in one frame and stepped once a
// frame after (as the effect runners do), runs for round(duration x rate) frames and gives
// its last keyframe on the last of them.
TEST_F(VirtualFrames, EffectWalksRunForTheirLengthInFrames) {
    const float start[3] = {0, 0, 0};
    const float end[3] = {120, 60, 30};
    const float points[3][3] = {{0, 0, 0}, {50, 100, 0}, {100, 0, 10}};
    struct Kind {
        const char* name;
        std::function<CEffect*(float)> make;
    };
    const Kind kinds[] = {
        {"move", [&](float d) { return CEffect::Create(EEffectKind::Move, start, end, d); }},
        {"scale", [&](float d) { return CEffect::Create(EEffectKind::Scale, start, end, d); }},
        {"alpha", [&](float d) { return CEffect::Create(EEffectKind::Alpha, end, start, d); }},
        {"rotate", [&](float d) { return CEffect::Create(EEffectKind::Rotate, start, end, d); }},
        {"colour", [&](float d) { return CEffect::Create(EEffectKind::Colour, end, start, d); }},
        {"orbit", [&](float d) { return CEffect::Create(EEffectKind::Orbit, start, end, d); }},
        {"curve",
         [&](float d) { return CEffect::CreateFromPoints(EEffectKind::Curve, points, 3, d); }},
    };
    for (const int32_t rate : {24, 25, 30, 60}) {
        g_VideoDevice.SetFrameRate(rate);
        for (const float seconds : {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.2f}) {
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(testing::Message() << kind.name << " " << seconds << " s at " << rate);
                std::unique_ptr<CEffect> effect;
                const float* value = nullptr;
                int32_t frames = 0;
                uint64_t first = 0;
                uint64_t last = 0;
                while (frames < 1000 && (effect == nullptr || !effect->IsFinished())) {
                    Frame([&] {
                        if (effect == nullptr) {
                            effect.reset(kind.make(seconds));
                            first = EngineClock::Now();
                        }
                        value = effect->Step();
                        last = EngineClock::Now();
                        ++frames;
                    });
                }
                const int32_t expected = FramesIn(seconds, rate);
                EXPECT_EQ(frames, expected);
                // Frame times are whole nanoseconds: a span of frames may be one longer.
                const uint64_t span =
                    static_cast<uint64_t>(expected - 1) * kSecond / static_cast<uint64_t>(rate);
                EXPECT_GE(last - first, span);
                EXPECT_LE(last - first, span + 1);
                const CEffect::Vec3& target = effect->Keyframes().back();
                EXPECT_EQ(value[0], target[0]);
                EXPECT_EQ(value[1], target[1]);
                EXPECT_EQ(value[2], target[2]);
            }
        }
    }
}

// A toggle turns on the first frame its time has come, counted from the frame that made it;
// a timer reports elapsed on the first frame strictly past its deadline.
TEST_F(VirtualFrames, TogglesAndTimersFireOnTheirFrame) {
    for (const int32_t rate : {24, 25, 30, 60}) {
        g_VideoDevice.SetFrameRate(rate);
        for (const float seconds : {0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << seconds << " s at " << rate);
            std::unique_ptr<CEffect> wait;
            CTimer timer;
            int32_t frame = 0;
            int32_t turnedOn = -1;
            int32_t elapsed = -1;
            for (; frame < 400 && (turnedOn < 0 || elapsed < 0); ++frame) {
                Frame([&] {
                    if (wait == nullptr) {
                        wait.reset(CEffect::Create(EEffectKind::Wait, nullptr, nullptr, seconds));
                        timer.Start(seconds);
                    }
                    if (wait->Step()[0] == 1.0f && turnedOn < 0) {
                        turnedOn = frame;
                    }
                    if (timer.HasElapsed() && elapsed < 0) {
                        elapsed = frame;
                    }
                });
            }
            const double frames = static_cast<double>(seconds) * rate;
            EXPECT_EQ(turnedOn, static_cast<int32_t>(std::ceil(frames - 1e-6)));
            EXPECT_EQ(elapsed, static_cast<int32_t>(std::floor(frames + 1e-6)) + 1);
        }
    }
}

// The same script of frames, whatever real time its work takes, gives the same clock and the
// same effect values and timer reports at every frame.
TEST_F(VirtualFrames, TwoRunsOfOneScriptAreIdentical) {
    struct Record {
        uint64_t now;
        float line;
        float swing;
        float blink;
        bool timer;
        bool operator==(const Record&) const = default;
    };
    const auto run = [this](int32_t realWork) {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetFrameRate(24);
        std::vector<Record> records;
        const float a[3] = {0, 0, 0};
        const float b[3] = {240, 0, 0};
        std::unique_ptr<CEffect> line(CEffect::Create(EEffectKind::Move, a, b, 2.0f));
        std::unique_ptr<CEffect> swing(CEffect::Create(EEffectKind::Move, a, b, 0.7f, 0, 1, 1));
        std::unique_ptr<CEffect> blink(
            CEffect::Create(EEffectKind::ToggleVisible, nullptr, nullptr, 0.3f, 0, 0, 1));
        CTimer timer;
        timer.Start(0.45f, 3);
        for (int32_t frame = 0; frame < 120; ++frame) {
            Frame([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(realWork * (frame % 4)));
                if (frame % 7 == 3) {
                    EngineClock::Yield();  // a polling loop's yield: part of the script
                }
                records.push_back({EngineClock::Now(), line->Step()[0], swing->Step()[0],
                                   blink->Step()[0], timer.HasElapsed()});
            });
        }
        return records;
    };
    const std::vector<Record> first = run(0);
    const std::vector<Record> second = run(9000);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i], second[i]) << "frame " << i;
    }
    EXPECT_EQ(first.back().now - first.front().now, 119 * kSecond / 24);
}

}  // namespace

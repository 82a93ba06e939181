/*
 * Checks how CEffect builds keyframes in its factory functions and how Step walks through them
 * over time. The fixture puts EngineClock on virtual time and sets 24 frames per second. Keyframe
 * counts therefore follow from frame rate times duration, and time moves only when a test calls
 * EngineClock::Advance in nanoseconds. TearDown restores the default frame rate and real time for
 * later tests. Make owns each raw pointer a factory returns, so every effect is deleted when its
 * test ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/EngineClock.h"
#include "engine/video/Effect.h"
#include "engine/video/VideoDevice.h"

namespace {

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetFrameRate(24);
    }
    void TearDown() override {
        g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
        EngineClock::UseRealTime();
    }
    static std::unique_ptr<CEffect> Make(CEffect* effect) {
        return std::unique_ptr<CEffect>(effect);
    }
};

// At 24 fps, 1 s gives 24 frames; less one gives 23 keyframes. x grows by 240 / 24 = 10 for the
// first 22, and the last lands exactly on 240. The interval of 43 matches 1000 ms over 23
// keyframes with the fraction dropped.
TEST_F(EffectTest, LineMakesFrameRateTimesDurationMinusOneKeyframes) {
    const float start[3] = {0, 0, 0};
    const float end[3] = {240, 0, 0};
    auto effect = Make(CEffect::Create(1, start, end, 1.0f));
    const auto& keys = effect->Keyframes();
    ASSERT_EQ(keys.size(), 23u);
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_FLOAT_EQ(keys[i][0], 10.0f * static_cast<float>(i));
    }
    EXPECT_FLOAT_EQ(keys[22][0], 240.0f);
    EXPECT_EQ(effect->interval, 43u);
    // A line of zero length makes no keyframes and steps to (1, 1, 1).
    auto still = Make(CEffect::Create(1, start, start, 1.0f));
    EXPECT_TRUE(still->Keyframes().empty());
    EXPECT_FLOAT_EQ(still->Step()[0], 1.0f);
}

TEST_F(EffectTest, StepWaitsForTheInterval) {
    const float start[3] = {0, 0, 0};
    const float end[3] = {240, 0, 0};
    auto effect = Make(CEffect::Create(1, start, end, 1.0f));
    EXPECT_FLOAT_EQ(effect->Step()[0], 0.0f);
    EXPECT_FLOAT_EQ(effect->Step()[0], 0.0f);  // interval not yet over
    // 44 ms is past the 43 ms interval, so this Step moves on one keyframe.
    EngineClock::Advance(44'000'000ull);
    EXPECT_FLOAT_EQ(effect->Step()[0], 10.0f);
    effect->offset = {5, 0, 0};
    effect->origin = {10, 0, 0};
    EngineClock::Advance(44'000'000ull);
    EXPECT_FLOAT_EQ(effect->Step()[0], 15.0f);  // 20 - origin + offset
}

// With 500 ms per state, the value reads 0 up to 499 ms in total and 1 at 501 and 901 ms. It reads
// 0 again at 1002 ms and 1 at 1503 ms.
TEST_F(EffectTest, ToggleAlternatesEveryIntervalWithLoop) {
    auto effect = Make(CEffect::Create(9, nullptr, nullptr, 0.5f, 0, 0, 1));
    EXPECT_EQ(effect->blocking, 1);
    struct Case {
        uint64_t advanceMs;
        float value;
    };
    const Case cases[] = {{0, 0.0f}, {499, 0.0f}, {2, 1.0f}, {400, 1.0f}, {101, 0.0f}, {501, 1.0f}};
    for (const Case& c : cases) {
        EngineClock::Advance(c.advanceMs * 1'000'000ull);
        EXPECT_FLOAT_EQ(effect->Step()[1], c.value) << "after +" << c.advanceMs << " ms";
    }
}

TEST_F(EffectTest, PointsWithLoopAndPingPongRunBackAndForth) {
    const float points[3][3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // 1.5 s over three points gives the 500 ms interval. Each 501 ms advance moves one point,
    // turning back at either end.
    auto effect = Make(CEffect::CreateFromPoints(2, points, 3, 1.5f, 0, 1, 1));
    EXPECT_EQ(effect->kind, 1);
    EXPECT_EQ(effect->interval, 500u);
    std::vector<float> seen;
    for (int i = 0; i < 7; ++i) {
        seen.push_back(effect->Step()[0]);
        EngineClock::Advance(501'000'000ull);
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 2, 1, 2, 3}));

    // With duration 0, every Step moves on without waiting, and without ping-pong the points
    // restart from the first.
    auto plain = Make(CEffect::CreateFromPoints(2, points, 3, 0.0f, 0, 0, 1));
    std::vector<float> looped;
    for (int i = 0; i < 5; ++i)
        looped.push_back(plain->Step()[0]);
    EXPECT_EQ(looped, (std::vector<float>{1, 2, 3, 1, 2}));

    // The extra -1 starts at the last point and walks backwards, then wraps to the last again.
    auto backwards = Make(CEffect::CreateFromPoints(2, points, 3, 0.0f, 0, 0, 1, -1));
    std::vector<float> reversed;
    for (int i = 0; i < 4; ++i)
        reversed.push_back(backwards->Step()[0]);
    EXPECT_EQ(reversed, (std::vector<float>{3, 2, 1, 3}));
}

// Each kind is built for 1 s at 24 fps, so the counts are measured against 24 frames; kind 4 and
// the unknown 99 make none.
TEST_F(EffectTest, KeyframeCountsByKind) {
    const float a[3] = {0, 0, 0};
    const float b[3] = {10, 20, 0};
    struct Case {
        int32_t kind;
        float duration;
        size_t count;
    };
    const Case cases[] = {
        {5, 1.0f, 25},                  // orbit: n + 1
        {8, 1.0f, 25},                  // per-axis line: start plus n steps
        {7, 1.0f, 25},                  // per-axis line along x only
        {4, 1.0f, 0},                   // nothing
        {24, 1.0f, 24},                 // shake: n
        {99, 1.0f, 0},  {3, 1.0f, 25},  // oscillation: f d keyframes and the closing one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto effect = Make(CEffect::Create(c.kind, a, b, c.duration));
        EXPECT_EQ(effect->Keyframes().size(), c.count);
    }
    auto orbit = Make(CEffect::Create(5, a, b, 1.0f));
    EXPECT_NEAR(orbit->Keyframes().front()[0], -10.0f, 1e-4f);
    EXPECT_NEAR(orbit->Keyframes()[6][1], -20.0f, 1e-3f);  // a quarter turn on
    auto axis = Make(CEffect::Create(8, a, b, 1.0f));
    EXPECT_EQ(axis->Keyframes().back(), (CEffect::Vec3{10, 20, 0}));
}

// Three control points make a quadratic curve. Keyframe 12 of 24 is its midpoint, t = 0.5, where x
// = 0.25·0 + 0.5·50 + 0.25·100 = 50 and y = 0.5·100 = 50.
TEST_F(EffectTest, BezierEndsOnTheLastControlPoint) {
    const float control[3][3] = {{0, 0, 0}, {50, 100, 0}, {100, 0, 0}};
    auto effect = Make(CEffect::CreateFromPoints(18, control, 3, 1.0f));
    ASSERT_EQ(effect->Keyframes().size(), 25u);
    EXPECT_EQ(effect->Keyframes().back(), (CEffect::Vec3{100, 0, 0}));
    EXPECT_NEAR(effect->Keyframes()[12][0], 50.0f, 1e-3f);
    EXPECT_NEAR(effect->Keyframes()[12][1], 50.0f, 1e-3f);
}

// From 700 moving along +x with a limit of 800, reaching 100 takes 100 to the limit and 100 more
// after wrapping to 0, 200 in all. Over 24 steps that is 200 / 24 per keyframe.
TEST_F(EffectTest, ScrollWrapsAroundTheLimit) {
    const float start[3] = {700, 0, 0};
    const float end[3] = {100, 0, 0};
    const float direction[3] = {1, 0, 0};
    const float limits[3] = {800, 0, 0};
    auto effect = Make(CEffect::CreateScroll(start, end, direction, limits, 1.0f));
    const auto& keys = effect->Keyframes();
    ASSERT_EQ(keys.size(), 25u);
    EXPECT_NEAR(keys[1][0], 700.0f + 200.0f / 24.0f, 1e-3f);
    for (const auto& k : keys) {
        EXPECT_GE(k[0], 0.0f);
        EXPECT_LT(k[0], 800.0f);
    }
    EXPECT_FLOAT_EQ(keys.back()[0], 100.0f);
}

TEST_F(EffectTest, KeyframeAtWrapAndClear) {
    const float points[3][3] = {{1, 10, 0}, {2, 25, 0}, {3, 37, 0}};
    auto effect = Make(CEffect::CreateFromPoints(2, points, 3, 0.0f));
    effect->Step();
    // KeyframeAt wraps its index over the three keyframes: 4 gives index 1, and -1 gives the last.
    EXPECT_FLOAT_EQ(effect->KeyframeAt(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(effect->KeyframeAt(2)[0], 3.0f);
    EXPECT_FLOAT_EQ(effect->KeyframeAt(4)[0], 2.0f);
    EXPECT_FLOAT_EQ(effect->KeyframeAt(-1)[0], 3.0f);
    // Wrapping y by 12 turns 25 into 1, while x keeps its value.
    effect->WrapKeyframes(0, 12, 0);
    EXPECT_FLOAT_EQ(effect->Keyframes()[1][1], 1.0f);
    EXPECT_FLOAT_EQ(effect->Keyframes()[1][0], 2.0f);
    // After Clear there is no keyframe to return, and Step falls back to (1, 1, 1), as the
    // zero-length line does.
    effect->Clear();
    EXPECT_EQ(effect->KeyframeAt(0), nullptr);
    EXPECT_FLOAT_EQ(effect->Step()[2], 1.0f);
}

// Do-nothing callbacks; only their addresses and signatures matter, and the signature decides
// whether CreateFrameCallback makes a 2D or a 3D callback.
bool Frame2D(CNode2D*) {
    return true;
}
bool Frame3D(CNode3D*, CNode3D*) {
    return true;
}
void Called(void* data) {
    ++*static_cast<int*>(data);
}

// Each callback effect fills at most one of the Function, 2D and 3D accessors, and each is kept as
// a two-keyframe on/off toggle.
TEST_F(EffectTest, CallbacksAreTypedAndBlock) {
    int calls = 0;
    auto call = Make(CEffect::CreateCall(Called, &calls, 1.0f));
    auto frame2D = Make(CEffect::CreateFrameCallback(Frame2D, 1.0f));
    auto frame3D = Make(CEffect::CreateFrameCallback(Frame3D, 0.5f, false, true));
    auto image = Make(CEffect::CreateLoadImage("TexPack.tid>>bat 1.tga", 0.0f));
    struct Case {
        const CEffect* effect;
        EEffectKind kind;
        bool function, for2D, for3D;
    };
    const Case cases[] = {
        {call.get(), EEffectKind::Call, true, false, false},
        {frame2D.get(), EEffectKind::SetFrameCallback, false, true, false},
        {frame3D.get(), EEffectKind::SetFrameCallback, false, false, true},
        {image.get(), EEffectKind::LoadImage, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.effect->Kind(), c.kind);
        EXPECT_EQ(c.effect->Function() != nullptr, c.function);
        EXPECT_EQ(c.effect->FrameCallbackFor2D() != nullptr, c.for2D);
        EXPECT_EQ(c.effect->FrameCallbackFor3D() != nullptr, c.for3D);
        EXPECT_EQ(c.effect->Keyframes().size(), 2u) << "an on/off toggle";
    }
    EXPECT_EQ(call->blocking, 1);
    EXPECT_EQ(frame3D->blocking, 1);
    EXPECT_EQ(frame3D->loop, 1);
    EXPECT_EQ(image->blocking, 0);
    // Calling the stored function with the stored data must reach Called with &calls.
    call->Function()(call->UserData());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame2D->FrameCallbackFor2D(), &Frame2D);
    EXPECT_STREQ(image->ImagePath(), "TexPack.tid>>bat 1.tga");
}

// The named form with bools must build exactly what the numbered form builds with ints,
// EEffectKind::Move matching kind 1.
TEST_F(EffectTest, NamedKindsMakeWhatTheirNumbersMake) {
    const float from[3] = {0, 0, 0};
    const float to[3] = {240, 0, 0};
    auto named = Make(CEffect::Create(EEffectKind::Move, from, to, 1.0f, false, true, true));
    auto numbered = Make(CEffect::Create(1, from, to, 1.0f, 0, 1, 1));
    EXPECT_EQ(named->Keyframes(), numbered->Keyframes());
    EXPECT_EQ(named->interval, numbered->interval);
    EXPECT_EQ(named->Kind(), EEffectKind::Move);
    EXPECT_EQ(named->pingPong, 1);
    auto wait = Make(CEffect::Create(EEffectKind::Wait, nullptr, nullptr, 0.1f));
    EXPECT_EQ(wait->blocking, 1) << "a wait always blocks";
    auto shake = Make(CEffect::Create(EEffectKind::Shake, from, to, 1.0f));
    EXPECT_EQ(shake->Kind(), EEffectKind::Move) << "a shake is kept as a movement";
}

// CreateToggle keeps 42 in userValue for whatever consumes the effect, alongside the two on/off
// keyframes.
TEST_F(EffectTest, ToggleArgumentsAreKeptForTheConsumer) {
    auto value = Make(CEffect::CreateToggle(23, 42, 1.0f, 0));
    EXPECT_EQ(value->userValue, 42u);
    EXPECT_EQ(value->blocking, 0);
    EXPECT_EQ(value->Keyframes().size(), 2u);
}

}  // namespace

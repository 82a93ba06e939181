/*
 * Tests of the global video device, run mostly as its headless kind on virtual engine time so that
 * frame pacing, pixels and clock readings come out exact. The fixture creates the device in SetUp
 * and closes it in TearDown, also resetting the active layer, the quit request and the clock,
 * because the device is a single global that outlives each test. Tests outside the fixture create
 * and close the device themselves: one runs on real time, and the window tests skip when no test
 * display is given. Pixel checks end a frame that requested a screenshot, then read the device's
 * last frame.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Input.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Physics.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "support/TestSupport.h"

namespace {

// Burning's Video loses a few steps of precision per channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 4) {
    // Shifts 0, 8 and 16 cover the three low bytes, so the top (alpha) byte is never compared. For
    // example, 0xFFFF0000 and 0xFFFB0203 differ by 4, 2 and 3 per byte and still count as near.
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        // A difference equal to the tolerance passes; only a larger one fails.
        if (std::abs(ca - cb) > tolerance) {
            return false;
        }
    }
    return true;
}

// Every test in this fixture starts from a fresh 320x240 headless device at 24 frames a second on
// virtual time.
class HeadlessDevice : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        // The device is global, so a logical size left by an earlier test (160x120 in the input
        // test) would carry into this Create; 0,0 makes logical equal display, as
        // StoresKindNameAndSizes checks.
        g_VideoDevice.SetLogicalSize(0, 0);
        g_VideoDevice.SetFrameRate(24);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 320, 240, 32, false, 0, false,
                                         false, true));
    }
    void TearDown() override {
        g_VideoDevice.Close();
        // DrawsOnlyTheActiveLayer leaves layer 32 active; later tests expect layer 0.
        g_VideoDevice.SetActiveLayer(0);
        CEng::ClearQuitRequest();
        EngineClock::UseRealTime();
    }
    // Row-major index into the last frame: (100,100) on a 320-wide frame is element 32100.
    uint32_t PixelAt(int x, int y) const {
        return g_VideoDevice
            .LastFrame()[static_cast<size_t>(y * g_VideoDevice.LastFrameWidth() + x)];
    }
};

TEST_F(HeadlessDevice, StoresKindNameAndSizes) {
    EXPECT_EQ(g_VideoDevice.Kind(), CVideoDevice::kStoredHeadless);
    EXPECT_TRUE(g_VideoDevice.IsRenderer());
    EXPECT_STREQ(g_VideoDevice.Name(), "Headless 32bpp");
    EXPECT_EQ(g_VideoDevice.DisplayWidth(), 320);
    EXPECT_EQ(g_VideoDevice.LogicalWidth(), 320);
    EXPECT_FALSE(g_VideoDevice.IsScaling());
    // This clear colour is what undrawn pixels read in the screenshot tests below.
    EXPECT_EQ(g_VideoDevice.clearColour, 0xFF4B4BFFu);
}

// A second BeginFrame fails while a frame is open; an EndFrame with no open frame fails and leaves
// the frame counter as it was.
TEST_F(HeadlessDevice, FramesPairBeginAndEnd) {
    EXPECT_TRUE(g_VideoDevice.BeginFrame());
    EXPECT_FALSE(g_VideoDevice.BeginFrame());
    EXPECT_TRUE(g_VideoDevice.EndFrame());
    const int32_t counter = g_VideoDevice.FrameCounter();
    EXPECT_FALSE(g_VideoDevice.EndFrame());
    EXPECT_EQ(g_VideoDevice.FrameCounter(), counter);
}

TEST_F(HeadlessDevice, PacesToTheFrameRateOnTheEngineClock) {
    // In virtual time every frame, the first included, lasts one period; the periods of 1/24 s
    // do not round down frame after frame, so 24 frames make exactly one second.
    const uint64_t start = EngineClock::Now();
    g_VideoDevice.BeginFrame();
    g_VideoDevice.EndFrame();
    // 1,000,000,000 / 24 in integers is 41,666,666 ns; 24 such steps would give 999,999,984, so
    // the exact second checked next shows the device carries the remainder.
    EXPECT_EQ(EngineClock::Now() - start, 1'000'000'000ull / 24);
    for (int i = 1; i < 24; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    EXPECT_EQ(EngineClock::Now() - start, 1'000'000'000ull);
    for (int i = 0; i < 48; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    // 72 frames in all make exactly three seconds; the last of them all fall in one second of 24
    // frames.
    EXPECT_EQ(EngineClock::Now() - start, 3'000'000'000ull);
    EXPECT_EQ(g_VideoDevice.FramesLastSecond(), 24);
    EXPECT_EQ(g_VideoDevice.BestFramesPerSecond(), 24);
}

// Shared by both callbacks; RunOnce returns false and RunAlways true, which the test reads as drop
// and keep.
int g_CallbackRuns = 0;
bool RunOnce() {
    ++g_CallbackRuns;
    return false;
}
bool RunAlways() {
    ++g_CallbackRuns;
    return true;
}

TEST_F(HeadlessDevice, PostFrameCallbacks) {
    g_CallbackRuns = 0;
    // Toggling adds a callback not yet registered and returns true; three frames then run RunOnce
    // once, so returning false removed it.
    EXPECT_TRUE(g_VideoDevice.TogglePostFrameCallback(RunOnce));
    for (int i = 0; i < 3; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    EXPECT_EQ(g_CallbackRuns, 1);
    EXPECT_TRUE(g_VideoDevice.TogglePostFrameCallback(RunAlways));
    EXPECT_FALSE(g_VideoDevice.TogglePostFrameCallback(RunAlways));  // toggled off again
    // Zero here means RunOnce was already gone when RunAlways was toggled on and off.
    EXPECT_EQ(g_VideoDevice.PostFrameCallbackCount(), 0);
}

TEST_F(HeadlessDevice, DrawsOnlyTheActiveLayer) {
    testsupport::ScratchDir dir("layers");
    imagefiles::WriteTga(dir.File("red.tga"), 16, 16, imagefiles::Solid(16, 16, 0xFFFF0000u));
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("red.tga").c_str()));
    node.x = 100;
    node.y = 100;
    // The node is on layer 2 only; active layers 0, -1 and 32 draw nothing, and only 2 draws it
    // once.
    node.AddToLayers(2);
    struct Case {
        int32_t layer;
        int32_t drawn;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{-1, 0}, Case{32, 0}}) {
        SCOPED_TRACE(c.layer);
        g_VideoDevice.SetActiveLayer(c.layer);
        g_VideoDevice.BeginFrame();
        // No file name: the request only matters here for leaving a frame for PixelAt to read.
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        EXPECT_EQ(g_VideoDevice.NodesDrawn(), c.drawn);
        // Near, not equality, since the software renderer shifts drawn colours a little; undrawn
        // pixels show the clear colour.
        EXPECT_TRUE(Near(PixelAt(100, 100), c.drawn != 0 ? 0xFFFF0000u : 0xFF4B4BFFu))
            << std::hex << PixelAt(100, 100);
    }
}

TEST_F(HeadlessDevice, ScreenshotIsWrittenAsPngAndJpeg) {
    testsupport::ScratchDir dir("shots");
    for (const char* name : {"frame.png", "frame.jpg"}) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.RequestScreenshot(dir.File(name).c_str());
        g_VideoDevice.EndFrame();
        ASSERT_TRUE(std::filesystem::exists(dir.File(name))) << name;
        // 100 bytes is only a floor showing an image was written, not an empty file.
        EXPECT_GT(std::filesystem::file_size(dir.File(name)), 100u);
    }
    // Exact match: the cleared background is not blended like a drawn picture.
    EXPECT_EQ(PixelAt(5, 5), 0xFF4B4BFFu);
}

TEST_F(HeadlessDevice, RendererEventsFillTheInputRecord) {
    g_Input.Flush();
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_MOUSE_MOVED;
    event.MouseInput.X = 160;
    event.MouseInput.Y = 120;
    // Events go straight into the renderer device's handler, as a window would deliver them.
    RendererDevice()->postEventFromUser(event);
    event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    RendererDevice()->postEventFromUser(event);
    EXPECT_EQ(g_Input.mouseMoved, 1);
    EXPECT_EQ(g_Input.left.pressed, 1);
    EXPECT_EQ(g_Input.left.pressX, 160);
    // With a logical size of half the display, positions come back in logical units.
    g_VideoDevice.SetLogicalSize(160, 120);
    EXPECT_TRUE(g_VideoDevice.IsScaling());
    event.MouseInput.Event = irr::EMIE_MOUSE_MOVED;
    RendererDevice()->postEventFromUser(event);
    // Display 160,120 halved to the 160x120 logical size gives 80,60.
    EXPECT_EQ(g_Input.mouseX, 80);
    EXPECT_EQ(g_Input.mouseY, 60);
    int32_t x = 80, y = 60;
    float w = 10.0f, h = 4.0f;
    // ToDisplay scales the other way: positions and sizes double, 80 to 160 and 10 to 20.
    g_VideoDevice.ToDisplay(x, y, w, h);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 120);
    EXPECT_FLOAT_EQ(w, 20.0f);
    EXPECT_FLOAT_EQ(h, 8.0f);
    g_Input.Flush();
}

// The heartbeat lives on layer 31, the top layer, and never on layer 0.
TEST_F(HeadlessDevice, HeartbeatDotAppearsOnTheTopLayerEverySecond) {
    const CNode2D* heartbeat = g_VideoDevice.Heartbeat();
    ASSERT_NE(heartbeat, nullptr);
    EXPECT_TRUE(g_VideoDevice.Layer(31)->Contains(const_cast<CNode2D*>(heartbeat)));
    EXPECT_FALSE(g_VideoDevice.Layer(0)->Contains(const_cast<CNode2D*>(heartbeat)));
    // 30 frames at 24 a second pass more than one virtual second, enough for the dot to get its
    // picture.
    for (int i = 0; i < 30; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    EXPECT_TRUE(heartbeat->HasPicture());
    EXPECT_GT(heartbeat->imageWidth, 0);
    EXPECT_EQ(heartbeat->x, 0.0f);
    // Anchored at its bottom on y 240, the display height, so it sits in the lower left corner.
    EXPECT_EQ(heartbeat->y, 240.0f);
    EXPECT_EQ(heartbeat->anchorY, CNode2D::kAnchorBottom);
}

TEST_F(HeadlessDevice, EventFilterAndListenerHooks) {
    g_Input.Flush();
    int filtered = 0;
    // Escape is claimed by setting used and returning true; any other event returns false and goes
    // on to the input record.
    SetRendererEventFilter([&filtered](const irr::SEvent& event, bool* used) {
        if (event.EventType == irr::EET_KEY_INPUT_EVENT && event.KeyInput.Key == irr::KEY_ESCAPE) {
            ++filtered;
            *used = true;
            return true;
        }
        return false;
    });
    irr::SEvent event{};
    event.EventType = irr::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = irr::KEY_ESCAPE;
    event.KeyInput.Char = 27;
    event.KeyInput.PressedDown = true;
    // The claimed Escape is reported as handled and counts no key press.
    EXPECT_TRUE(RendererDevice()->postEventFromUser(event));
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(g_Input.keyPresses, 0);
    event.KeyInput.Key = irr::KEY_KEY_A;
    event.KeyInput.Char = 'a';
    RendererDevice()->postEventFromUser(event);
    EXPECT_EQ(g_Input.key, 'a');
    SetRendererEventFilter(nullptr);

    std::vector<float> heard;
    // Only the z part of each reported position is kept, enough to see the camera's move.
    g_VideoDevice.SetListenerUpdate([&heard](const float p[3]) { heard.push_back(p[2]); });
    g_VideoDevice.BeginFrame();
    g_VideoDevice.EndFrame();  // camera at the origin: nothing to tell
    RendererCamera()->setPosition(irr::core::vector3df(0, 0, 5));
    for (int i = 0; i < 3; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    // Three frames at z 5 report once: an unchanged position is not told again, and the origin is
    // not told at all.
    EXPECT_EQ(heard, (std::vector<float>{5.0f}));
    g_VideoDevice.SetListenerUpdate(nullptr);
    g_Input.Flush();
}

TEST_F(HeadlessDevice, ScreenProjectionGoesThroughTheCamera) {
    const float ahead[3] = {0.0f, 0.0f, 50.0f};
    const int32_t* at = CEng::ScreenPosition(ahead, nullptr);
    ASSERT_NE(at, nullptr);
    // A point straight ahead of the camera projects to the centre of the 320x240 display.
    EXPECT_EQ(at[0], 160);
    EXPECT_EQ(at[1], 120);
}

TEST_F(HeadlessDevice, ReplayedFramesTakeTheirTimesFromTheFrameClock) {
    // A replay gives each frame its recorded time, whatever the frame rate says; hooks before
    // the window's events see the input record as the last frame left it.
    const uint64_t start = EngineClock::Now();
    // The last two times are equal: the frame clock's times are taken as given, even when no time
    // passes between frames.
    std::vector<uint64_t> times = {start + 7, start + 100'000'000, start + 100'000'000};
    size_t next = 0;
    g_VideoDevice.SetFrameClock([&] { return times[next++]; });
    std::vector<std::string> order;
    const int32_t after = g_VideoDevice.AddFrameHook([&](int32_t) { order.push_back("after"); });
    // Added second, but the true flag runs it ahead of the first hook in every frame.
    const int32_t before =
        g_VideoDevice.AddFrameHook([&](int32_t) { order.push_back("before"); }, true);
    for (uint64_t want : times) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
        EXPECT_EQ(EngineClock::Now(), want);
    }
    g_VideoDevice.SetFrameClock(nullptr);
    g_VideoDevice.RemoveFrameHook(after);
    g_VideoDevice.RemoveFrameHook(before);
    EXPECT_EQ(order,
              (std::vector<std::string>{"before", "after", "before", "after", "before", "after"}));
    // Back on the frame rate: one period a frame again.
    g_VideoDevice.BeginFrame();
    g_VideoDevice.EndFrame();
    // Once the frame clock is removed, pacing resumes from the last replayed time plus one
    // 41,666,666 ns period.
    EXPECT_EQ(EngineClock::Now(), start + 100'000'000 + 1'000'000'000ull / 24);
}

TEST(VideoDeviceRealTime, HoldsTheClockAtEachFramesPlaceInTheSchedule) {
    EngineClock::UseRealTime();
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(24);
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 64, 64, 32, false, 0, false,
                                     false, false));
    // Pictures off, presumably so drawing cost does not make frames late; only the clock is
    // checked.
    g_VideoDevice.SetPicturesOff(true);
    constexpr uint64_t kPeriod = 1'000'000'000ull / 24;
    // However long a frame works, it reads one time.
    g_VideoDevice.BeginFrame();
    const uint64_t first = EngineClock::Now();
    usleep(5000);
    // The clock is held for the whole frame, so a 5 ms sleep inside it reads no time passing.
    EXPECT_EQ(EngineClock::Now(), first);
    g_VideoDevice.EndFrame();
    // Frames on time are exactly one period apart; one that comes a quarter period late or more
    // starts the schedule again from when it comes (a busy machine may make any frame late).
    for (int i = 0; i < 4; ++i) {
        const uint64_t at = EngineClock::Now();
        g_VideoDevice.BeginFrame();
        EXPECT_EQ(EngineClock::Now(), at) << "held between frames";
        g_VideoDevice.EndFrame();
        const uint64_t gap = EngineClock::Now() - at;
        // With a period of 41,666,666 ns, a gap is either exactly that or at least 52,083,332;
        // nothing in between.
        EXPECT_TRUE(gap == kPeriod || gap >= kPeriod + kPeriod / 4) << gap;
        // A held time never runs ahead of the monotonic clock.
        EXPECT_LE(EngineClock::Now(), EngineClock::MonotonicNow());
    }
    // A slow frame: the next one takes the time it really starts at.
    g_VideoDevice.BeginFrame();
    const uint64_t slow = EngineClock::Now();
    // 200 ms is almost five periods, so the next frame must restart its schedule at the real time.
    usleep(200'000);
    g_VideoDevice.EndFrame();
    EXPECT_GE(EngineClock::Now() - slow, 200'000'000ull);
    EXPECT_LE(EngineClock::Now(), EngineClock::MonotonicNow());
    g_VideoDevice.SetPicturesOff(false);
    g_VideoDevice.Close();
    // The device gone, the clock runs again.
    const uint64_t closed = EngineClock::Now();
    usleep(2000);
    EXPECT_GT(EngineClock::Now(), closed);
}

TEST(VideoDeviceKinds, UnknownKindsFailAndRequestQuit) {
    // Each of these kinds fails to create, asks the engine to quit and leaves the device with kind
    // 0.
    for (int32_t kind : {0, 7, 8, 9, 11}) {
        SCOPED_TRACE(kind);
        CEng::ClearQuitRequest();
        EXPECT_FALSE(g_VideoDevice.Create(kind, 320, 240, 32, false, 0, false, false, true));
        EXPECT_NE(CEng::IsQuitRequested(), 0);
        EXPECT_EQ(g_VideoDevice.Kind(), 0);
    }
    // A kind that works leaves the request alone: the flag above came from each failure.
    CEng::ClearQuitRequest();
    EXPECT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 64, 64, 32, false, 0, false,
                                     false, false));
    EXPECT_EQ(CEng::IsQuitRequested(), 0);
    g_VideoDevice.Close();
}

// The headless renderer runs where standard output is a terminal or a log: nothing of it may
// reach standard output (its console device writes terminal resets).
TEST(VideoDeviceKinds, HeadlessRendererWritesNothingToStandardOutput) {
    testsupport::ScratchDir dir("stdout");
    const std::string captured = dir.File("stdout.txt");
    std::fflush(stdout);
    // Standard output is saved, then pointed at a file so anything the renderer prints is caught.
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    std::FILE* file = std::fopen(captured.c_str(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), STDOUT_FILENO);
    // Closing the FILE is harmless: dup2 gave standard output its own descriptor to the file.
    std::fclose(file);
    for (int round = 0; round < 2; ++round) {  // a second device after the first was closed
        if (g_VideoDevice.Create(CVideoDevice::kKindHeadless, 64, 48, 32, false, 0, false, false,
                                 true)) {
            for (int frame = 0; frame < 3; ++frame) {
                g_VideoDevice.BeginFrame();
                g_VideoDevice.EndFrame();
            }
        }
        g_VideoDevice.Close();
    }
    // Without this marker, an empty file could mean the capture never worked.
    std::printf("end\n");  // the capture itself works
    std::fflush(stdout);
    // Standard output is restored before checking, so test output is not lost in the file.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(testsupport::ReadText(captured), "end\n");
    CEng::ClearQuitRequest();
}

TEST(VideoDeviceKinds, PhysicsWorkerStepsOncePerFrameWhenSwitchedOn) {
    // Physics must be switched on before Create for the device to make its worker.
    g_VideoDevice.SetPhysics(true);
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 64, 64, 32, false, 0, false,
                                     false, false));
    ASSERT_NE(g_VideoDevice.Physics(), nullptr);
    EXPECT_TRUE(g_VideoDevice.Physics()->Exists());
    g_VideoDevice.SetFrameRate(0);
    for (int i = 0; i < 5; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    // Five frames give exactly five steps, one each, with pacing off at frame rate 0.
    EXPECT_EQ(g_VideoDevice.PhysicsSteps(), 5);
    g_VideoDevice.Close();
    // Both switches and the frame rate are global settings, put back for later tests.
    g_VideoDevice.SetPhysics(false);
    g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
    EXPECT_EQ(g_VideoDevice.Physics(), nullptr);
}

TEST(VideoDeviceWindow, KindsOnADisplay) {
    const std::string display = testsupport::TestDisplay();
    if (display.empty()) {
        GTEST_SKIP() << "no test display";
    }
    setenv("DISPLAY", display.c_str(), 1);
    struct Case {
        int32_t requested;
        int32_t stored;
        const char* name;
        bool drawsFrames;
    };
    // Requested kinds 4 and 1 are stored as 5 and 3; the window-only kinds 1 to 3 end frames with
    // false while still counting them.
    const Case cases[] = {
        {4, 5, "OpenGL 32bpp", true}, {5, 5, "OpenGL 32bpp", true}, {6, 6, "Software 32bpp", true},
        {1, 3, "Window7", false},     {2, 2, "Window2", false},     {3, 3, "Window7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        CEng::ClearQuitRequest();
        ASSERT_TRUE(g_VideoDevice.Create(c.requested, 160, 120, 32, false, 0, false, false, false));
        EXPECT_EQ(CEng::IsQuitRequested(), 0);
        EXPECT_EQ(g_VideoDevice.Kind(), c.stored);
        EXPECT_STREQ(g_VideoDevice.Name(), c.name);
        EXPECT_TRUE(g_VideoDevice.HasWindow());
        EXPECT_TRUE(g_VideoDevice.BeginFrame());
        EXPECT_EQ(g_VideoDevice.EndFrame(), c.drawsFrames);
        // Even kinds that draw nothing advance the frame counter.
        EXPECT_EQ(g_VideoDevice.FrameCounter() > 0, true);
        EXPECT_EQ(CEng::IsQuitRequested(), 0) << "the device kept running";
        g_VideoDevice.Close();
        EXPECT_EQ(g_VideoDevice.Kind(), 0);
    }
}

TEST(VideoDeviceWindow, WindowCoordsAreStoredOnlyInsideTheScreen) {
    const std::string display = testsupport::TestDisplay();
    if (display.empty()) {
        GTEST_SKIP() << "no test display";
    }
    setenv("DISPLAY", display.c_str(), 1);
    struct Case {
        const char* stored;
        const char* expected;
    };
    for (const Case& c : {Case{"40,30", "40,30"}, Case{"0,30", "17,17"}}) {
        SCOPED_TRACE(c.stored);
        // The coordinates are stored before Create, where the device can read them.
        g_Settings.Set(CVideoDevice::kWindowCoordsKey, "%s", c.stored);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindSoftware, 200, 100, 32, false, 0, false,
                                         false, true));
        EXPECT_EQ(g_VideoDevice.Kind(), CVideoDevice::kKindSoftware);
        // Overwritten while the device is open, so the value after Close shows whether Close wrote
        // the window's place back.
        g_Settings.Set(CVideoDevice::kWindowCoordsKey, "17,17");
        g_VideoDevice.Close();
        // With 40,30 Close stores the window's place again; with 0,30 the 17,17 stays, which by
        // the test's name is a place not inside the screen.
        EXPECT_STREQ(g_Settings.FindText(CVideoDevice::kWindowCoordsKey, SETTING_USER), c.expected);
    }
}

}  // namespace

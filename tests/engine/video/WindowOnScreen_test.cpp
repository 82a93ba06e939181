// The window as a user sees it: what the X server shows on its screen (its root window, read
// back from the server the way a screen grab does) must be the frame the renderer drew, whole
// and in place. The back buffer alone could not show a window placed off the screen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ImageFiles.h"
#include "engine/core/Eng.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "support/TestSupport.h"

// After the engine's headers: Xlib's macros would clash with names in them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Xlib is loaded with the renderer; its functions are looked up rather than linked.
template <typename F>
F XFunction(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
#define X_CALL(name) XFunction<decltype(&name)>(#name)

// A connection of the test's own to the X server the window is on.
class CServerScreen {
public:
    CServerScreen() {
        if (auto open = X_CALL(XOpenDisplay)) {
            m_Display = open(nullptr);
        }
    }
    ~CServerScreen() {
        if (m_Display != nullptr) {
            X_CALL(XCloseDisplay)(m_Display);
        }
    }
    CServerScreen(const CServerScreen&) = delete;
    CServerScreen& operator=(const CServerScreen&) = delete;

    bool IsOpen() const { return m_Display != nullptr; }
    int Width() const { return X_CALL(XDisplayWidth)(m_Display, 0); }
    int Height() const { return X_CALL(XDisplayHeight)(m_Display, 0); }

    // The topmost mapped top-level window of exactly this size; false when there is none.
    bool FindWindow(int width, int height, Window& window, int& x, int& y) const {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (X_CALL(XQueryTree)(m_Display, X_CALL(XDefaultRootWindow)(m_Display), &root, &parent,
                               &children, &count) == 0) {
            return false;
        }
        for (unsigned i = 0; i < count; ++i) {  // bottom to top
            XWindowAttributes attributes{};
            if (X_CALL(XGetWindowAttributes)(m_Display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && attributes.width == width &&
                attributes.height == height) {
                window = children[i];
                x = attributes.x;
                y = attributes.y;
                found = true;
            }
        }
        if (children != nullptr) {
            X_CALL(XFree)(children);
        }
        return found;
    }

    void Raise(Window window) const {
        X_CALL(XRaiseWindow)(m_Display, window);
        X_CALL(XSync)(m_Display, False);
    }

    // The screen's pixels in the rectangle (0xRRGGBB, rows top to bottom), read while the
    // server serves no other client, so no window can appear or move during the read.
    std::vector<uint32_t> Capture(int x, int y, int width, int height) const {
        std::vector<uint32_t> pixels;
        X_CALL(XGrabServer)(m_Display);
        XImage* image = X_CALL(XGetImage)(m_Display, X_CALL(XDefaultRootWindow)(m_Display), x, y,
                                          static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
        X_CALL(XUngrabServer)(m_Display);
        X_CALL(XSync)(m_Display, False);
        if (image == nullptr) {
            return pixels;
        }
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
            }
        }
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* m_Display = nullptr;
};

// Pixels equal within a little rounding on each channel.
bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 2) {
            return false;
        }
    }
    return true;
}

// An unusual size, so that no window of another test program running beside this one on the
// same server is taken for ours.
constexpr int kWidth = 328;
constexpr int kHeight = 248;

// Four coloured quarters: a picture shifted or cut on the screen cannot match.
std::vector<uint32_t> Quarters(int w, int h) {
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            argb[static_cast<size_t>(y * w + x)] =
                right ? (bottom ? 0xFFFFFF00u : 0xFF00FF00u) : (bottom ? 0xFF00FFFFu : 0xFFFF0000u);
        }
    }
    return argb;
}

TEST(WindowOnScreen, TheServerShowsTheWholeFrameInsideTheScreen) {
    const std::string display = testsupport::TestDisplay();
    if (display.empty()) {
        GTEST_SKIP() << "no test display";
    }
    setenv("DISPLAY", display.c_str(), 1);
    testsupport::ScratchDir dir("onscreen");
    imagefiles::WriteTga(dir.File("quarters.tga"), 200, 160, Quarters(200, 160));
    struct Case {
        int32_t kind;
        const char* storedCoords;  // off the screen: ignored
    };
    const Case cases[] = {
        {CVideoDevice::kKindOpenGL, "-400,-300"},
        {CVideoDevice::kKindSoftware, "900,700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CEng::ClearQuitRequest();
        g_Settings.Set(CVideoDevice::kWindowCoordsKey, "%s", c.storedCoords);
        g_VideoDevice.SetLogicalSize(0, 0);
        ASSERT_TRUE(
            g_VideoDevice.Create(c.kind, kWidth, kHeight, 32, false, 0, false, false, true));
        EXPECT_EQ(g_VideoDevice.Kind(), c.kind);
        CServerScreen screen;
        ASSERT_TRUE(screen.IsOpen());
        EXPECT_EQ(g_VideoDevice.ScreenWidth(), screen.Width());
        EXPECT_EQ(g_VideoDevice.ScreenHeight(), screen.Height());
        CNode2D picture;
        ASSERT_TRUE(picture.Load(dir.File("quarters.tga").c_str()));
        picture.x = 150;
        picture.y = 130;
        picture.AddToLayers(0);
        g_VideoDevice.SetActiveLayer(0);

        // Another test's window may be mapped over ours at any moment: raise ours, draw, and
        // compare; try again a few times before calling it a failure.
        std::vector<uint32_t> shown;
        std::vector<uint32_t> drawn;
        int left = 0;
        int top = 0;
        size_t matching = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            Window window = 0;
            ASSERT_TRUE(screen.FindWindow(kWidth, kHeight, window, left, top));
            screen.Raise(window);
            for (int frame = 0; frame < 3; ++frame) {
                g_VideoDevice.BeginFrame();
                if (frame == 2) {
                    g_VideoDevice.RequestScreenshot(nullptr);
                }
                g_VideoDevice.EndFrame();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            drawn = g_VideoDevice.LastFrame();
            // The window wholly inside the screen: centred, the stored place being off it.
            EXPECT_EQ(left, (screen.Width() - kWidth) / 2);
            EXPECT_EQ(top, (screen.Height() - kHeight) / 2);
            ASSERT_GE(left, 0);
            ASSERT_GE(top, 0);
            ASSERT_LE(left + kWidth, screen.Width());
            ASSERT_LE(top + kHeight, screen.Height());
            shown = screen.Capture(left, top, kWidth, kHeight);
            ASSERT_EQ(shown.size(), drawn.size());
            matching = 0;
            for (size_t i = 0; i < shown.size(); ++i) {
                matching += Near(shown[i], drawn[i] & 0xFFFFFFu) ? 1 : 0;
            }
            if (matching == shown.size()) {
                break;
            }
        }
        EXPECT_EQ(matching, shown.size()) << "pixels differing between screen and frame";
        // And the frame is the one drawn: the picture's quarters around the clear colour.
        ASSERT_EQ(drawn.size(), static_cast<size_t>(kWidth * kHeight));
        EXPECT_TRUE(Near(shown[static_cast<size_t>(5 * kWidth + 5)], 0x4B4BFFu));
        EXPECT_TRUE(Near(shown[static_cast<size_t>(80 * kWidth + 80)], 0xFF0000u));
        EXPECT_TRUE(Near(shown[static_cast<size_t>(80 * kWidth + 220)], 0x00FF00u));
        EXPECT_TRUE(Near(shown[static_cast<size_t>(180 * kWidth + 80)], 0x00FFFFu));
        EXPECT_TRUE(Near(shown[static_cast<size_t>(180 * kWidth + 220)], 0xFFFF00u));
        picture.RemoveFromLayers(0);
        g_VideoDevice.Close();
    }
    g_Settings.Set(CVideoDevice::kWindowCoordsKey, "%s", "");
    CEng::ClearQuitRequest();
}

}  // namespace

// The X pointer sender (see XTestSender.h).
#include "engine/video/XTestSender.h"

#include <dlfcn.h>

#include "engine/core/Eng.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

constexpr const char* kModule = "CXTestSender";
constexpr const char* kLibrary = "libXtst.so.6";
constexpr unsigned kLeftButton = 1;
// XTEST's "current screen" and "no delay".
constexpr int kCurrentScreen = -1;
constexpr unsigned long kNoDelay = 0;

// X handles as the library passes them (its headers' macros clash with the renderer's).
using Display = void;
using Window = unsigned long;

struct SXTestCalls {
    int (*queryExtension)(Display*, int*, int*, int*, int*) = nullptr;
    int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(Display*, unsigned, int, unsigned long) = nullptr;
    Window (*defaultRoot)(Display*) = nullptr;
    int (*translate)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*flush)(Display*) = nullptr;
};

// libXtst stays loaded for the rest of the process: the extension hooks a close routine of
// its own into the display, which XCloseDisplay calls when the renderer ends.
bool LoadCalls(SXTestCalls& calls, std::string& error) {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + kLibrary + ": " + (reason != nullptr ? reason : "");
        return false;
    }
    calls.queryExtension =
        reinterpret_cast<decltype(calls.queryExtension)>(dlsym(library, "XTestQueryExtension"));
    calls.fakeMotion =
        reinterpret_cast<decltype(calls.fakeMotion)>(dlsym(library, "XTestFakeMotionEvent"));
    calls.fakeButton =
        reinterpret_cast<decltype(calls.fakeButton)>(dlsym(library, "XTestFakeButtonEvent"));
    // The X library itself is already loaded by the renderer.
    calls.defaultRoot =
        reinterpret_cast<decltype(calls.defaultRoot)>(dlsym(RTLD_DEFAULT, "XDefaultRootWindow"));
    calls.translate =
        reinterpret_cast<decltype(calls.translate)>(dlsym(RTLD_DEFAULT, "XTranslateCoordinates"));
    calls.flush = reinterpret_cast<decltype(calls.flush)>(dlsym(RTLD_DEFAULT, "XFlush"));
    if (calls.queryExtension == nullptr || calls.fakeMotion == nullptr ||
        calls.fakeButton == nullptr || calls.defaultRoot == nullptr || calls.translate == nullptr ||
        calls.flush == nullptr) {
        error = "the X libraries lack the XTEST or window calls";
        return false;
    }
    return true;
}

class CXTestSender final : public CPointerSender {
public:
    explicit CXTestSender(const SXTestCalls& calls) : m_Calls(calls) {}

    bool Send(Action action, int32_t x, int32_t y) override {
        if (!m_Failure.empty()) {
            return false;
        }
        // Looked up at every action: the device may have been made again since the last.
        Display* display = CVideoDeviceInternal::X11Display(g_VideoDevice);
        const Window window = CVideoDeviceInternal::X11Window(g_VideoDevice);
        if (display == nullptr || window == 0) {
            return Fail("the game has no window on an X server (driver opengl or software)");
        }
        if (display != m_CheckedDisplay) {
            int eventBase = 0;
            int errorBase = 0;
            int major = 0;
            int minor = 0;
            if (m_Calls.queryExtension(display, &eventBase, &errorBase, &major, &minor) == 0) {
                return Fail("the X server has no XTEST extension");
            }
            m_CheckedDisplay = display;
        }
        float unusedWidth = 0.0f;
        float unusedHeight = 0.0f;
        g_VideoDevice.ToDisplay(x, y, unusedWidth, unusedHeight);
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        if (m_Calls.translate(display, window, m_Calls.defaultRoot(display), x, y, &rootX, &rootY,
                              &child) == 0) {
            return Fail("the game's window is not on the pointer's screen");
        }
        // Every action puts the pointer where it happens first: a button event lands wherever
        // the server's pointer is.
        bool sent = m_Calls.fakeMotion(display, kCurrentScreen, rootX, rootY, kNoDelay) != 0;
        if (action != Action::Move) {
            const int press = action == Action::LeftPress ? 1 : 0;
            sent = m_Calls.fakeButton(display, kLeftButton, press, kNoDelay) != 0 && sent;
        }
        m_Calls.flush(display);
        if (!sent) {
            return Fail("the X server refused a test event");
        }
        return true;
    }

    const char* Name() const override { return "X test events"; }
    const std::string& Failure() const override { return m_Failure; }

private:
    bool Fail(const char* reason) {
        m_Failure = reason;
        CEng::ReportError(kModule, "%s", reason);
        CEng::RequestQuit();
        return false;
    }

    SXTestCalls m_Calls;
    Display* m_CheckedDisplay = nullptr;
    std::string m_Failure;
};

}  // namespace

std::unique_ptr<CPointerSender> MakeXTestSender(std::string& error) {
    SXTestCalls calls;
    if (!LoadCalls(calls, error)) {
        return nullptr;
    }
    return std::make_unique<CXTestSender>(calls);
}

// Video device: renderer creation, the frame cycle, pacing, screenshots and window services.
#include "engine/video/VideoDevice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/video/IrrlichtInclude.h"

#include "engine/assets/IrrlichtFileReader.h"
#include "engine/assets/Text.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/MessageBox.h"
#include "engine/core/Settings.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Physics.h"

CVideoDevice g_VideoDevice;

// Turns the renderer's events into the input record.
class CInputReceiver : public irr::IEventReceiver {
public:
    bool OnEvent(const irr::SEvent& event) override {
        if (const CVideoDevice::EventFilter& filter = CVideoDevice::GetEventFilter()) {
            bool used = false;
            if (filter(event, &used)) {
                return used;
            }
        }
        using irr::EET_KEY_INPUT_EVENT;
        using irr::EET_MOUSE_INPUT_EVENT;
        if (event.EventType == EET_MOUSE_INPUT_EVENT) {
            int32_t x = event.MouseInput.X;
            int32_t y = event.MouseInput.Y;
            g_VideoDevice.ToLogical(x, y);
            switch (event.MouseInput.Event) {
                case irr::EMIE_MOUSE_MOVED:
                    g_Input.OnMouse(CInput::MouseEvent::Move, x, y);
                    return true;
                case irr::EMIE_LMOUSE_PRESSED_DOWN:
                    g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
                    return true;
                case irr::EMIE_LMOUSE_LEFT_UP:
                    g_Input.OnMouse(CInput::MouseEvent::LeftRelease, x, y);
                    return true;
                case irr::EMIE_RMOUSE_PRESSED_DOWN:
                    g_Input.OnMouse(CInput::MouseEvent::RightPress, x, y);
                    return true;
                case irr::EMIE_RMOUSE_LEFT_UP:
                    g_Input.OnMouse(CInput::MouseEvent::RightRelease, x, y);
                    return true;
                default:
                    return false;
            }
        }
        if (event.EventType == EET_KEY_INPUT_EVENT) {
            // Keys without a character (arrows, function keys) are recorded by their key code.
            const uint32_t character = event.KeyInput.Char != 0
                                           ? static_cast<uint32_t>(event.KeyInput.Char)
                                           : static_cast<uint32_t>(event.KeyInput.Key);
            g_Input.OnKey(character, event.KeyInput.PressedDown, event.KeyInput.Shift,
                          event.KeyInput.Control);
            return true;
        }
        return false;
    }
};

namespace {

// X11 and GL entry points come from the libraries the renderer already loaded.
// X11 handles as the library passes them (its header's macros clash with the renderer's).
using Display = void;
using Window = unsigned long;

template <typename F>
F Lookup(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Xlib's error event as the library passes it to an error handler.
struct XErrorRecord {
    int type;
    Display* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};
constexpr unsigned char kXBadWindow = 3;
constexpr unsigned char kXBadDrawable = 9;
// A window destroyed under the renderer makes every frame fail: a few reports say enough.
constexpr int32_t kXErrorsReported = 8;

struct RendererRow {
    irr::video::E_DRIVER_TYPE driver;
    const char* name;
    int32_t storedKind;
};
constexpr RendererRow kRendererRows[] = {
    {irr::video::EDT_OPENGL, "OpenGL", CVideoDevice::kKindOpenGL},
    {irr::video::EDT_BURNINGSVIDEO, "Software", CVideoDevice::kKindSoftware},
};

// Real-time wait for another thread's flag (a virtual clock would never let it pass).
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// While it lives, standard output goes nowhere: the renderer's console device (the headless
// kind) writes terminal control codes when it starts and stops (a terminal reset, line wrap
// off), which would reset an operator's terminal and land in logs.
class CStdoutSilenced {
public:
    explicit CStdoutSilenced(bool active) {
        if (!active) {
            return;
        }
        std::fflush(stdout);
        m_Saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_Saved < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
            if (null >= 0) {
                close(null);
            }
            if (m_Saved >= 0) {
                close(m_Saved);
            }
            m_Saved = -1;
            return;
        }
        close(null);
    }
    ~CStdoutSilenced() {
        if (m_Saved < 0) {
            return;
        }
        std::fflush(stdout);  // what was written meanwhile still sits in the stream's buffer
        dup2(m_Saved, STDOUT_FILENO);
        close(m_Saved);
    }
    CStdoutSilenced(const CStdoutSilenced&) = delete;
    CStdoutSilenced& operator=(const CStdoutSilenced&) = delete;

private:
    int m_Saved = -1;
};

// An X server resets itself when its last client disconnects and refuses connections for a
// moment, so a window closed just before (the previous device) can make the next one fail:
// try a few times.
irr::IrrlichtDevice* CreateIrrlichtDevice(const irr::SIrrlichtCreationParameters& params) {
    constexpr int kAttempts = 10;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        irr::IrrlichtDevice* device = nullptr;
        {
            const CStdoutSilenced silenced(params.DeviceType == irr::EIDT_CONSOLE);
            device = irr::createDeviceEx(params);
        }
        if (device != nullptr) {
            return device;
        }
        if (params.DeviceType == irr::EIDT_CONSOLE) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

}  // namespace

namespace {
// Calls `visit` for each entry of the list as it is now, skipping entries that an earlier visit
// took off the list (or deleted). No allocation: the copy lives on the stack.
template <typename T, typename Visit>
void ForEachListed(const CPointerList<T>& list, Visit visit) {
    T* entries[CPointerList<T>::kSlots];
    const int32_t count = list.Count();
    for (int32_t i = 0; i < count; ++i) {
        entries[i] = list.Get(i);
    }
    const uint32_t changes = list.Changes();
    for (int32_t i = 0; i < count; ++i) {
        if (list.Changes() != changes && !list.Contains(entries[i])) {
            continue;
        }
        visit(entries[i]);
    }
}

CVideoDevice::EventFilter& Filter() {
    static CVideoDevice::EventFilter filter;
    return filter;
}
}  // namespace

void CVideoDevice::SetEventFilter(EventFilter filter) {
    Filter() = std::move(filter);
}
const CVideoDevice::EventFilter& CVideoDevice::GetEventFilter() {
    return Filter();
}

CVideoDevice::CVideoDevice() : m_CounterFrequency(EngineClock::kFrequency) {}

// At process exit the engine core and the settings store may already be gone (the order of
// global destruction is not fixed across files): release only what this object owns, and the
// renderer with it, so that nodes still alive see a closed renderer (by its generation) rather
// than pointers into a freed one.
CVideoDevice::~CVideoDevice() {
    CNode2D::DeletePending();
    delete m_Heartbeat;
    m_Heartbeat = nullptr;
    delete m_HeartbeatFont;
    m_HeartbeatFont = nullptr;
    m_Nodes3D.Clear();
    for (CPointerList<CNode2D>& layer : m_Layers) {
        layer.Clear();
    }
    // The message-box handler may already be destroyed: leave it alone.
    m_HasWindow = false;
    ReleaseRenderer();
}

bool CVideoDevice::Create(int32_t kind, int32_t width, int32_t height, int32_t depth,
                          bool fullScreen, int32_t /*reserved*/, bool antiAlias, bool stencil,
                          bool setUpWindow) {
    Close();
    m_WindowClosed = false;
    if (depth == 0) {
        depth = 32;
    }
    bool made = false;
    if (width > 0 && height > 0) {
        if (kind >= 1 && kind <= 3) {
            made = CreatePlainWindow(kind, width, height, depth, fullScreen, setUpWindow);
        } else if ((kind >= 4 && kind <= 6) || kind == kKindHeadless) {
            made = CreateRenderer(kind, width, height, depth, fullScreen, antiAlias, stencil,
                                  setUpWindow);
        }
    }
    if (!made) {
        ReleaseRenderer();
        CEng::RequestQuit();
        return false;
    }
    if (m_LogicalWidth == 0 || m_LogicalHeight == 0) {
        SetLogicalSize(width, height);
    } else {
        SetLogicalSize(m_LogicalWidth, m_LogicalHeight);
    }
    clearColour = kCreationClearColour;
    InstallServices();
    if (m_Device != nullptr && m_HasWindow && m_Device->getCursorControl() != nullptr) {
        m_Device->getCursorControl()->setVisible(m_CursorCount >= 0);
    }
    // The heartbeat: a dot at the bottom-left corner of the top layer, redrawn every second.
    m_HeartbeatFont = new CText();
    m_HeartbeatFont->SetFont(nullptr, kHeartbeatSize);
    m_Heartbeat = new CNode2D();
    m_Heartbeat->x = 0.0f;
    m_Heartbeat->y = static_cast<float>(m_LogicalHeight);
    m_Heartbeat->anchorX = CNode2D::kAnchorLeft;
    m_Heartbeat->anchorY = CNode2D::kAnchorBottom;
    m_Heartbeat->AddToLayers(kHeartbeatLayer);
    return true;
}

bool CVideoDevice::CreatePlainWindow(int32_t kind, int32_t width, int32_t height, int32_t depth,
                                     bool fullScreen, bool setUpWindow) {
    // A window that collects input and presents nothing: the software renderer's window,
    // never drawn into.
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_BURNINGSVIDEO;
    params.WindowSize = irr::core::dimension2d<irr::u32>(static_cast<irr::u32>(width),
                                                         static_cast<irr::u32>(height));
    params.Bits = static_cast<irr::u8>(depth);
    params.Fullscreen = fullScreen;
    params.LoggingLevel = irr::ELL_NONE;
    m_Receiver = new CInputReceiver();
    params.EventReceiver = m_Receiver;
    m_Device = CreateIrrlichtDevice(params);
    if (m_Device == nullptr) {
        return false;
    }
    ++m_Generation;
    InstallArchiveFileReader(m_Device);
    m_HasWindow = true;
    m_DisplayWidth = width;
    m_DisplayHeight = height;
    m_ColourDepth = depth;
    m_FullScreen = fullScreen ? 1 : 0;
    m_Kind = kind == 2 ? 2 : 3;
    std::snprintf(m_Name, sizeof(m_Name), "%s", m_Kind == 2 ? "Window2" : "Window7");
    if (fullScreen) {
        const size_t used = std::strlen(m_Name);
        std::snprintf(m_Name + used, sizeof(m_Name) - used, ",%dBPP", depth);
    }
    FindWindow();
    if (setUpWindow) {
        SetUpWindow(width, height);
    }
    return true;
}

bool CVideoDevice::CreateRenderer(int32_t kind, int32_t width, int32_t height, int32_t depth,
                                  bool fullScreen, bool antiAlias, bool stencil, bool setUpWindow) {
    m_Receiver = new CInputReceiver();
    const bool headless = kind == kKindHeadless;
    for (const RendererRow& row : kRendererRows) {
        if (headless && row.storedKind != kKindSoftware) {
            continue;
        }
        if (!headless && kind != kKindAnyRenderer && kind != row.storedKind) {
            continue;
        }
        irr::SIrrlichtCreationParameters params;
        params.DriverType = row.driver;
        params.DeviceType = headless ? irr::EIDT_CONSOLE : irr::EIDT_BEST;
        params.WindowSize = irr::core::dimension2d<irr::u32>(static_cast<irr::u32>(width),
                                                             static_cast<irr::u32>(height));
        params.Bits = static_cast<irr::u8>(depth);
        params.Fullscreen = fullScreen && !headless;
        params.Stencilbuffer = stencil;
        params.AntiAlias = antiAlias ? 4 : 0;
        params.LoggingLevel = irr::ELL_NONE;
        params.EventReceiver = m_Receiver;
        m_DisplayWidth = width;
        m_DisplayHeight = height;
        m_FullScreen = params.Fullscreen ? 1 : 0;
        m_ColourDepth = depth;
        m_Device = CreateIrrlichtDevice(params);
        if (m_Device == nullptr) {
            continue;
        }
        ++m_Generation;
        InstallArchiveFileReader(m_Device);
        m_Driver = m_Device->getVideoDriver();
        if (m_Driver == nullptr) {
            const CStdoutSilenced silenced(headless);
            m_Device->drop();
            m_Device = nullptr;
            continue;
        }
        m_Driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);
        m_Driver->setTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_QUALITY, true);
        m_Scene = m_Device->getSceneManager();
        m_Gui = m_Device->getGUIEnvironment();
        m_Collision = m_Scene != nullptr ? m_Scene->getSceneCollisionManager() : nullptr;
        m_Camera = m_Scene != nullptr
                       ? m_Scene->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, 0),
                                                     irr::core::vector3df(0, 0, 100))
                       : nullptr;
        if (m_Camera != nullptr) {
            // Keep screen picking from returning the camera itself.
            m_Camera->setID(0);
        }
        m_Headless = headless;
        m_OpenGL = row.driver == irr::video::EDT_OPENGL;
        m_HasWindow = !headless;
        if (headless) {
            std::snprintf(m_Name, sizeof(m_Name), "Headless %dbpp", depth);
            m_Kind = kStoredHeadless;
        } else {
            std::snprintf(m_Name, sizeof(m_Name), "%s %dbpp", row.name, depth);
            m_Kind = row.storedKind;
        }
        m_AntiAliasActive =
            m_OpenGL && antiAlias &&
                    m_Driver->getDriverAttributes().getAttributeAsInt("AntiAlias") > 0
                ? 1
                : 0;
        if (m_Scene == nullptr || m_Gui == nullptr || m_Collision == nullptr) {
            return false;
        }
        if (m_PhysicsOn.load() != 0) {
            m_Physics = new CPhysicsWorld();
            if (!m_Physics->Create()) {
                return false;
            }
        }
        FindWindow();
        if (setUpWindow && m_HasWindow) {
            wchar_t caption[256];
            std::swprintf(caption, 256, L"%s. %s  ( %dx%d@%dbpp )", kProductName, kNoticeLine,
                          width, height, depth);
            m_Device->setWindowCaption(caption);
            if (!fullScreen) {
                SetUpWindow(width, height);
            }
        }
        m_WorkerStop.store(0);
        m_WorkerStarted.store(0);
        m_Worker = std::thread([this] { WorkerLoop(); });
        if (!WaitFor([this] { return m_WorkerStarted.load() != 0; },
                     std::chrono::milliseconds(kWorkerStartTimeout / 1'000'000ull))) {
            return false;
        }
        return true;
    }
    return false;
}

void CVideoDevice::MeasureScreen() {
    m_ScreenWidth = 0;
    m_ScreenHeight = 0;
    if (m_Device == nullptr) {
        return;
    }
    const irr::core::dimension2d<irr::u32> desktop =
        m_Device->getVideoModeList()->getDesktopResolution();
    m_ScreenWidth = static_cast<int32_t>(desktop.Width);
    m_ScreenHeight = static_cast<int32_t>(desktop.Height);
    if (m_ScreenWidth > 0 && m_ScreenHeight > 0) {
        return;
    }
    // A plain X server (no window manager, as on a cabinet) gives the renderer no desktop
    // size: ask the server for the size of its screen.
    auto defaultScreen = Lookup<int (*)(Display*)>("XDefaultScreen");
    auto displayWidth = Lookup<int (*)(Display*, int)>("XDisplayWidth");
    auto displayHeight = Lookup<int (*)(Display*, int)>("XDisplayHeight");
    if (m_X11Display == nullptr || defaultScreen == nullptr || displayWidth == nullptr ||
        displayHeight == nullptr) {
        m_ScreenWidth = m_ScreenHeight = 0;
        return;
    }
    const int screen = defaultScreen(m_X11Display);
    m_ScreenWidth = displayWidth(m_X11Display, screen);
    m_ScreenHeight = displayHeight(m_X11Display, screen);
}

void CVideoDevice::SetUpWindow(int32_t width, int32_t height) {
    // Centre the window on the screen, or put it where the operator stored it when it is all
    // on the screen there; a window larger than the screen keeps its top-left corner on it.
    MeasureScreen();
    const int32_t screenWidth = m_ScreenWidth;
    const int32_t screenHeight = m_ScreenHeight;
    int32_t left = (screenWidth >> 1) - width / 2;
    int32_t top = (screenHeight >> 1) - height / 2;
    if (const char* coords = g_Settings.FindText(kWindowCoordsKey, SETTING_USER)) {
        int32_t x = 0;
        int32_t y = 0;
        if (std::sscanf(coords, "%d,%d", &x, &y) == 2 && x >= 0 && y >= 0 &&
            (screenWidth <= 0 || x + width <= screenWidth) &&
            (screenHeight <= 0 || y + height <= screenHeight)) {
            left = x;
            top = y;
        }
    }
    left = std::max(0, std::min(left, screenWidth - width));
    top = std::max(0, std::min(top, screenHeight - height));
    MoveWindow(left, top);
}

void CVideoDevice::FindWindow() {
    m_X11Display = nullptr;
    m_X11Window = 0;
    m_OwnX11Display = false;
    m_WindowDestroyed = false;
    m_XErrorsReported = 0;
    if (m_Device == nullptr || !m_HasWindow) {
        return;
    }
    InstallXErrorHandlers();
    const irr::video::SExposedVideoData& data = m_Device->getVideoDriver()->getExposedVideoData();
    if (data.OpenGLLinux.X11Display != nullptr && data.OpenGLLinux.X11Window != 0) {
        m_X11Display = data.OpenGLLinux.X11Display;
        m_X11Window = data.OpenGLLinux.X11Window;
        return;
    }
    // The software renderer does not expose its window: give it a caption nobody else has
    // and look it up among the top-level windows over a connection of our own.
    auto open = Lookup<Display* (*)(const char*)>("XOpenDisplay");
    auto close = Lookup<int (*)(Display*)>("XCloseDisplay");
    auto defaultRoot = Lookup<Window (*)(Display*)>("XDefaultRootWindow");
    auto queryTree =
        Lookup<int (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>("XQueryTree");
    auto fetchName = Lookup<int (*)(Display*, Window, char**)>("XFetchName");
    auto xfree = Lookup<int (*)(void*)>("XFree");
    if (open == nullptr || close == nullptr || defaultRoot == nullptr || queryTree == nullptr ||
        fetchName == nullptr || xfree == nullptr) {
        return;
    }
    static int s_Serial = 0;
    char token[64];
    std::snprintf(token, sizeof(token), "gbwindow-%d-%d", static_cast<int>(getpid()), ++s_Serial);
    const irr::core::stringw wide(token);
    m_Device->setWindowCaption(wide.c_str());
    m_Device->run();
    Display* display = open(nullptr);
    for (int attempt = 0; display == nullptr && attempt < 10; ++attempt) {
        // The server may be resetting after its last client left.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display = open(nullptr);
    }
    if (display == nullptr) {
        return;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (queryTree(display, defaultRoot(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && m_X11Window == 0; ++i) {
            char* name = nullptr;
            if (fetchName(display, children[i], &name) != 0 && name != nullptr) {
                if (std::strcmp(name, token) == 0) {
                    m_X11Window = children[i];
                }
                xfree(name);
            }
        }
        if (children != nullptr) {
            xfree(children);
        }
    }
    const irr::core::stringw product(kProductName);
    m_Device->setWindowCaption(product.c_str());
    if (m_X11Window == 0) {
        close(display);
        return;
    }
    m_X11Display = display;
    m_OwnX11Display = true;
}

void CVideoDevice::InstallXErrorHandlers() {
    // Xlib's own handlers end the process at the first error: a window closed from outside
    // would leave the run's records unsaved.
    using ErrorHandler = int (*)(Display*, XErrorRecord*);
    using IOErrorHandler = int (*)(Display*);
    auto setError = Lookup<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler");
    auto setIOError = Lookup<IOErrorHandler (*)(IOErrorHandler)>("XSetIOErrorHandler");
    if (setError != nullptr) {
        setError([](Display* display, XErrorRecord* error) { return OnXError(display, error); });
    }
    if (setIOError != nullptr) {
        setIOError([](Display* display) { return OnXConnectionLost(display); });
    }
}

int CVideoDevice::OnXError(void* /*display*/, void* record) {
    // Called inside Xlib: nothing here may talk to the X server.
    const auto& error = *static_cast<const XErrorRecord*>(record);
    CVideoDevice& device = g_VideoDevice;
    const bool windowGone =
        device.m_HasWindow && (error.errorCode == kXBadWindow || error.errorCode == kXBadDrawable ||
                               (device.m_X11Window != 0 && error.resourceId == device.m_X11Window));
    // The report waits for the next frame: an error report may show a message box.
    char text[128];
    if (windowGone) {
        if (!device.m_WindowDestroyed) {
            device.m_WindowDestroyed = true;
            std::snprintf(text, sizeof text,
                          "The game's window is gone (X error %d, request %d): the run ends",
                          error.errorCode, error.requestCode);
            device.m_XReports.emplace_back(text);
        }
        CEng::RequestQuit();
        return 0;
    }
    if (device.m_XErrorsReported < kXErrorsReported) {
        ++device.m_XErrorsReported;
        std::snprintf(text, sizeof text, "X error %d (request %d.%d, resource 0x%lx)",
                      error.errorCode, error.requestCode, error.minorCode, error.resourceId);
        device.m_XReports.emplace_back(text);
    }
    return 0;
}

int CVideoDevice::OnXConnectionLost(void* /*display*/) {
    // Xlib ends the process when this returns, and any X call from here would come back here:
    // the records are saved first, the report follows, and the process ends now, its marker
    // left for the next run to count as interrupted.
    static bool s_Lost = false;
    if (!s_Lost) {
        s_Lost = true;
        if (g_VideoDevice.m_DisplayLost) {
            g_VideoDevice.m_DisplayLost();
        }
        CEng::ReportError("CVideoDevice", "The connection to the X server is lost: the run stops");
    }
    std::fflush(nullptr);
    _exit(1);
}

bool CVideoDevice::WindowPosition(int32_t& left, int32_t& top) const {
    Display* display = m_X11Display;
    const Window window = m_X11Window;
    auto defaultRoot = Lookup<Window (*)(Display*)>("XDefaultRootWindow");
    auto translate = Lookup<int (*)(Display*, Window, Window, int, int, int*, int*, Window*)>(
        "XTranslateCoordinates");
    if (display == nullptr || window == 0 || defaultRoot == nullptr || translate == nullptr) {
        return false;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    if (translate(display, window, defaultRoot(display), 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    left = x;
    top = y;
    return true;
}

void CVideoDevice::MoveWindow(int32_t left, int32_t top) const {
    Display* display = m_X11Display;
    const Window window = m_X11Window;
    auto move = Lookup<int (*)(Display*, Window, int, int)>("XMoveWindow");
    auto flush = Lookup<int (*)(Display*, int)>("XSync");
    if (display == nullptr || window == 0 || move == nullptr) {
        return;
    }
    move(display, window, left, top);
    if (flush != nullptr) {
        flush(display, 0);
    }
}

void CVideoDevice::InstallServices() {
    CInput::SetPendingEventDrop([] {
        if (irr::IrrlichtDevice* device = g_VideoDevice.Device()) {
            device->clearSystemMessages();
        }
    });
    if (!IsRenderer()) {
        return;
    }
    CEng::SetScreenProjector([](const float point[3], void* camera, int32_t out[2]) {
        irr::scene::ISceneCollisionManager* collision = g_VideoDevice.CollisionManager();
        if (collision == nullptr) {
            return false;
        }
        auto* view = camera != nullptr ? static_cast<irr::scene::ICameraSceneNode*>(camera)
                                       : g_VideoDevice.SceneManager()->getActiveCamera();
        const irr::core::position2d<irr::s32> at = collision->getScreenCoordinatesFrom3DPosition(
            irr::core::vector3df(point[0], point[1], point[2]), view);
        out[0] = at.X;
        out[1] = at.Y;
        return true;
    });
    if (m_HasWindow) {
        // A real dialog in the window; the frame in progress is left as it is.
        SetMessageBoxHandler([](const char* caption, const char* text) {
            irr::IrrlichtDevice* device = g_VideoDevice.Device();
            irr::gui::IGUIEnvironment* gui = g_VideoDevice.Gui();
            if (device == nullptr || gui == nullptr) {
                std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                             text != nullptr ? text : "");
                return;
            }
            const irr::core::stringw wideCaption(caption != nullptr ? caption : "");
            const irr::core::stringw wideText(text != nullptr ? text : "");
            irr::gui::IGUIWindow* box =
                gui->addMessageBox(wideCaption.c_str(), wideText.c_str(), true, irr::gui::EMBF_OK);
            if (box == nullptr) {
                return;
            }
            box->grab();
            while (box->getParent() != nullptr && device->run()) {
                g_VideoDevice.Driver()->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
                gui->drawAll();
                g_VideoDevice.Driver()->endScene();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            box->drop();
        });
    }
}

void CVideoDevice::WorkerLoop() {
    m_WorkerRunning.store(1);
    m_WorkerStarted.store(1);
    while (m_WorkerStop.load() == 0) {
        if (m_PhysicsOn.load() != 0 && m_PhysicsDone.load() == 0 && m_Physics != nullptr &&
            m_Physics->Exists()) {
            m_PhysicsBusy.store(1);
            m_Physics->Step();
            m_PhysicsSteps.fetch_add(1);
            m_PhysicsBusy.store(0);
            m_PhysicsDone.store(1);
        }
        // The worker is a real thread: it sleeps on the wall clock even in virtual time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_WorkerRunning.store(0);
}

void CVideoDevice::ReleaseRenderer() {
    if (m_Worker.joinable()) {
        m_WorkerStop.store(1);
        m_Worker.join();
    }
    m_WorkerStarted.store(0);
    if (m_Physics != nullptr) {
        m_Physics->Destroy();
        delete m_Physics;
        m_Physics = nullptr;
    }
    if (m_OwnX11Display && m_X11Display != nullptr) {
        if (auto close = Lookup<int (*)(Display*)>("XCloseDisplay")) {
            close(m_X11Display);
        }
    }
    m_X11Display = nullptr;
    m_X11Window = 0;
    m_OwnX11Display = false;
    if (m_Device != nullptr) {
        if (m_HasWindow) {
            SetMessageBoxHandler(nullptr);
        }
        const CStdoutSilenced silenced(m_Headless);
        m_Device->closeDevice();
        m_Device->run();
        m_Device->drop();
        ++m_Generation;
    }
    m_Device = nullptr;
    m_Driver = nullptr;
    m_Scene = nullptr;
    m_Gui = nullptr;
    m_Collision = nullptr;
    m_Camera = nullptr;
    delete m_Receiver;
    m_Receiver = nullptr;
    m_HasWindow = false;
    m_Headless = false;
    m_OpenGL = false;
}

void CVideoDevice::ReportXErrors() {
    for (const std::string& report : m_XReports) {
        CEng::ReportError("CVideoDevice", "%s", report.c_str());
    }
    m_XReports.clear();
}

bool CVideoDevice::Close() {
    CNode2D::DeletePending();
    ReportXErrors();
    const bool existed = m_Device != nullptr;
    if (existed && m_HasWindow && m_FullScreen == 0) {
        int32_t left = 0;
        int32_t top = 0;
        if (WindowPosition(left, top) && left > 0 && top > 0) {
            g_Settings.Set(kWindowCoordsKey, "%d,%d", left, top);
        }
    }
    m_Nodes3D.Clear();
    for (CPointerList<CNode2D>& layer : m_Layers) {
        layer.Clear();
    }
    // The next device paces from its own first frame: a deadline left from this one would hold
    // it back (or, on a restarted virtual clock, push time far ahead on its first frame).
    m_NextFrame = 0;
    m_NextSecond = 0;
    m_VirtualRate = 0;
    m_VirtualLast = 0;
    EngineClock::Release();
    delete m_Heartbeat;
    m_Heartbeat = nullptr;
    ReleaseRenderer();
    ReportXErrors();  // the window's end may have its own
    if (existed) {
        CEng::SetScreenProjector(nullptr);
        CInput::SetPendingEventDrop(nullptr);
    }
    m_PostFrame.Clear();
    std::erase_if(m_FrameServices, [](const auto& entry) { return entry.endsWithRenderer; });
    m_PhysicsSteps.store(0);  // the count belongs to the device that made the steps
    m_Kind = 0;
    m_Name[0] = '\0';
    m_ScreenWidth = 0;
    m_ScreenHeight = 0;
    m_FrameBegun = 0;
    m_FrameEnded = 0;
    delete m_HeartbeatFont;
    m_HeartbeatFont = nullptr;
    m_ListenerPosition[0] = m_ListenerPosition[1] = m_ListenerPosition[2] = 0.0f;
    return true;
}

void CVideoDevice::SetFrameRate(int32_t framesPerSecond) {
    m_FrameRate = framesPerSecond;
    m_ConfiguredFrameRate = framesPerSecond;
}

void CVideoDevice::SetLogicalSize(int32_t width, int32_t height) {
    m_LogicalWidth = width;
    m_LogicalHeight = height;
    if (width <= 0 || height <= 0 || m_DisplayWidth <= 0 || m_DisplayHeight <= 0) {
        m_Scaling = 0;
        m_ScaleToDisplayX = m_ScaleToDisplayY = m_ScaleToLogicalX = m_ScaleToLogicalY = 1.0f;
        return;
    }
    m_ScaleToDisplayX = static_cast<float>(m_DisplayWidth) / static_cast<float>(width);
    m_ScaleToDisplayY = static_cast<float>(m_DisplayHeight) / static_cast<float>(height);
    m_ScaleToLogicalX = static_cast<float>(width) / static_cast<float>(m_DisplayWidth);
    m_ScaleToLogicalY = static_cast<float>(height) / static_cast<float>(m_DisplayHeight);
    m_Scaling = (width != m_DisplayWidth || height != m_DisplayHeight) ? 1 : 0;
}

void CVideoDevice::ToDisplay(int32_t& x, int32_t& y, float& width, float& height) const {
    if (m_Scaling == 0) {
        return;
    }
    x = static_cast<int32_t>(static_cast<float>(x) * m_ScaleToDisplayX);
    y = static_cast<int32_t>(static_cast<float>(y) * m_ScaleToDisplayY);
    width *= m_ScaleToDisplayX;
    height *= m_ScaleToDisplayY;
}

void CVideoDevice::ToLogical(int32_t& x, int32_t& y) const {
    if (m_Scaling == 0) {
        return;
    }
    x = static_cast<int32_t>(static_cast<float>(x) * m_ScaleToLogicalX);
    y = static_cast<int32_t>(static_cast<float>(y) * m_ScaleToLogicalY);
}

bool CVideoDevice::TogglePostFrameCallback(PostFrameCallback callback) {
    if (callback == nullptr) {
        return false;
    }
    if (m_PostFrame.Contains(callback)) {
        m_PostFrame.Remove(callback);
        return false;
    }
    return m_PostFrame.Add(callback);
}

CPointerList<CNode2D>* CVideoDevice::Layer(int32_t index) {
    return index >= 0 && index < kLayerCount ? &m_Layers[index] : nullptr;
}

void CVideoDevice::RequestScreenshot(const char* path) {
    m_ScreenshotPending = true;
    if (path != nullptr && *path != '\0') {
        m_ScreenshotPaths.emplace_back(path);
    }
}

int32_t CVideoDevice::AddFrameHook(FrameHook hook, bool beforeEvents) {
    const int32_t id = m_NextFrameHookId++;
    m_FrameHooks.push_back({id, std::move(hook), beforeEvents});
    return id;
}

void CVideoDevice::RemoveFrameHook(int32_t id) {
    for (auto it = m_FrameHooks.begin(); it != m_FrameHooks.end(); ++it) {
        if (it->id == id) {
            m_FrameHooks.erase(it);
            return;
        }
    }
}

int32_t CVideoDevice::ShowCursor(bool show) {
    m_CursorCount += show ? 1 : -1;
    if (m_Device != nullptr && m_Device->getCursorControl() != nullptr) {
        m_Device->getCursorControl()->setVisible(m_CursorCount >= 0);
    }
    return m_CursorCount;
}

void CVideoDevice::SetMipMaps(bool on) {
    if (m_Driver != nullptr) {
        m_Driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, on);
    }
}

bool CVideoDevice::MipMaps() const {
    return m_Driver != nullptr &&
           m_Driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
}

double CVideoDevice::TimeSphereFrame(int32_t count) {
    if (!IsRenderer() || m_Scene == nullptr || m_Driver == nullptr || m_FrameBegun != 0) {
        return -1.0;
    }
    m_Device->run();
    m_Driver->beginScene(false, true, irr::video::SColor(clearColour | 0xFF000000u));
    // The work itself in real time (the frame's held time would not move); in virtual time the
    // clock stands still, so every machine measures as the fastest and runs repeat anywhere.
    const auto clock = EngineClock::IsVirtual() ? EngineClock::Now : EngineClock::MonotonicNow;
    const uint64_t start = clock();
    irr::scene::ICameraSceneNode* camera = m_Scene->getActiveCamera();
    irr::core::vector3df cameraAt;
    irr::core::vector3df cameraTarget;
    if (camera != nullptr) {
        cameraAt = camera->getPosition();
        cameraTarget = camera->getTarget();
        camera->setPosition(irr::core::vector3df(0.0f, 0.0f, 0.0f));
        camera->setTarget(irr::core::vector3df(0.0f, 0.0f, -10.0f));
        camera->updateAbsolutePosition();
    }
    std::vector<irr::scene::ISceneNode*> spheres;
    spheres.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        // x before y, each in [-2, 2) in steps of 0.001, from the engine's generator.
        const float x = CEng::RandomFloat(4.0f, 1000) - 2.0f;
        const float y = CEng::RandomFloat(4.0f, 1000) - 2.0f;
        irr::scene::ISceneNode* sphere =
            m_Scene->addSphereSceneNode(5.0f, 16, nullptr, -1, irr::core::vector3df(x, y, -10.0f));
        if (sphere != nullptr) {
            sphere->setVisible(true);
            spheres.push_back(sphere);
        }
    }
    m_Scene->drawAll();
    if (!m_Headless) {
        m_Driver->endScene();
    }
    for (irr::scene::ISceneNode* sphere : spheres) {
        sphere->remove();
    }
    if (camera != nullptr) {
        camera->setPosition(cameraAt);
        camera->setTarget(cameraTarget);
    }
    return static_cast<double>(clock() - start) / static_cast<double>(EngineClock::kFrequency);
}

void CVideoDevice::RunFrameHooks(bool beforeEvents) {
    // A hook may remove itself (or add another) while it runs: walk a copy.
    if (!m_FrameHooks.empty()) {
        const std::vector<FrameHookEntry> hooks = m_FrameHooks;
        for (const FrameHookEntry& entry : hooks) {
            if (entry.beforeEvents == beforeEvents) {
                entry.hook(m_FrameCounter);
            }
        }
    }
}

bool CVideoDevice::BeginFrame() {
    if (m_FrameBegun != 0) {
        return false;
    }
    m_FrameEnded = 0;
    if (!EngineClock::IsVirtual() && !EngineClock::IsHeld()) {
        EngineClock::Hold(EngineClock::MonotonicNow());  // the first frame: paced from here
    }
    m_FrameStartClock = EngineClock::Now();
    g_Input.NewFrame();
    ReportXErrors();
    RunFrameHooks(true);
    if (m_Device != nullptr) {
        if (!m_Device->run()) {
            m_WindowClosed = m_WindowClosed || m_HasWindow;
            CEng::RequestQuit();
        }
        // The renderer's animators (particle emission and fading) follow the engine clock, so
        // that a replay shows them as they were.
        irr::ITimer* timer = m_Device->getTimer();
        if (!timer->isStopped()) {
            timer->stop();
        }
        timer->setTime(EngineClock::TickCount());
    }
    RunFrameHooks(false);
    if (m_Device != nullptr) {
        if (IsRenderer() && m_Driver != nullptr && !PicturesOff()) {
            m_Driver->beginScene(true, true, irr::video::SColor(clearColour | 0xFF000000u));
        }
    }
    m_FrameBegun = 1;
    return true;
}

void CVideoDevice::SetFrameService(const void* owner, FrameService service, bool endsWithRenderer) {
    std::erase_if(m_FrameServices, [owner](const auto& entry) { return entry.owner == owner; });
    if (service) {
        m_FrameServices.push_back({owner, std::move(service), endsWithRenderer});
    }
}

bool CVideoDevice::EndFrame() {
    if (m_FrameEnded != 0) {
        return false;
    }
    // A copy: a service may add or remove services.
    const auto services = m_FrameServices;
    for (const auto& entry : services) {
        entry.service();
    }
    m_FrameEnded = 1;
    m_FrameBegun = 0;
    m_NodesDrawn = 0;
    bool drawn = false;
    if (IsRenderer() && m_Driver != nullptr) {
        // Callbacks may take nodes off the lists or delete them: each walk goes over the list as
        // it was when the walk began and skips whatever has left it since.
        m_Drawing = true;
        uint64_t now = EngineClock::Now();
        const bool physics = m_PhysicsOn.load() != 0;
        ForEachListed(m_Nodes3D, [&](CNode3D* node) {
            if (m_Node3DHooks.update) {
                m_Node3DHooks.update(node, now, m_CounterFrequency, physics);
            }
        });
        ForEachListed(m_Nodes3D, [&](CNode3D* node) {
            if (m_Node3DHooks.callback) {
                m_Node3DHooks.callback(node);
            }
        });
        now = EngineClock::Now();
        CPointerList<CNode2D>* layer = Layer(m_ActiveLayer);
        if (layer != nullptr) {
            ForEachListed(*layer, [&](CNode2D* node) {
                if (node->blinkPeriod != 0.0f && now >= node->nextToggle) {
                    node->nextToggle =
                        now + static_cast<uint64_t>(static_cast<double>(m_CounterFrequency) *
                                                    static_cast<double>(node->blinkPeriod));
                    node->flags ^= CNode2D::kFlagVisible;
                }
                if (node->over3D == 0 && node->Draw(1)) {
                    ++m_NodesDrawn;
                }
            });
        }
        if (m_Scene != nullptr && !PicturesOff()) {
            m_Scene->drawAll();
        }
        if (layer != nullptr) {
            ForEachListed(*layer, [&](CNode2D* node) {
                if (node->over3D != 0 && node->Draw(1)) {
                    ++m_NodesDrawn;
                }
            });
            ForEachListed(*layer, [&](CNode2D* node) {
                if (node->frameCallback == nullptr) {
                    return;
                }
                const CNode2D::FrameCallback callback = node->frameCallback;
                const bool keep = callback(node);
                // A callback that took its node off the layer (or deleted it) is not touched.
                if (!keep && layer->Contains(node) && node->frameCallback == callback) {
                    node->frameCallback = nullptr;
                }
            });
        }
        m_Drawing = false;
        if (m_Gui != nullptr && !PicturesOff()) {
            m_Gui->drawAll();
        }
        for (int32_t i = 0; i < m_PostFrame.Count(); ++i) {
            PostFrameCallback callback = m_PostFrame.Get(i);
            if (!callback()) {
                m_PostFrame.Remove(callback);
                --i;
            }
        }
        if (m_ListenerUpdate && m_Scene != nullptr && m_Scene->getActiveCamera() != nullptr) {
            const irr::core::vector3df at = m_Scene->getActiveCamera()->getAbsolutePosition();
            if (at.X != m_ListenerPosition[0] || at.Y != m_ListenerPosition[1] ||
                at.Z != m_ListenerPosition[2]) {
                m_ListenerPosition[0] = at.X;
                m_ListenerPosition[1] = at.Y;
                m_ListenerPosition[2] = at.Z;
                m_ListenerUpdate(m_ListenerPosition);
            }
        }
        if (m_ScreenshotPending) {
            CaptureFrame();
        }
        // The headless renderer has nothing to present to (its console would print the frame).
        if (!m_Headless) {
            m_Driver->endScene();
        }
        drawn = true;
    }
    // Nodes whose end came during the walk go now that nothing walks the lists.
    CNode2D::DeletePending();
    ++m_FrameCounter;
    m_PhysicsDone.store(m_PhysicsOn.load() != 0 ? 0 : 1);
    Pace();
    if (m_Worker.joinable()) {
        WaitFor([this] { return m_PhysicsOn.load() == 0 || m_PhysicsDone.load() != 0; },
                std::chrono::milliseconds(5000));
    }
    return drawn;
}

uint64_t CVideoDevice::PaceVirtual() {
    const uint64_t now = EngineClock::Now();
    const auto rate = static_cast<uint64_t>(m_FrameRate);
    const auto endOf = [&](uint64_t frame) {
        return m_VirtualBase + static_cast<uint64_t>(static_cast<unsigned __int128>(frame) *
                                                     m_CounterFrequency / rate);
    };
    // A run of frames goes on while the rate stays and nothing moved the clock between frames;
    // whatever moved it during a frame (a yield while polling, a sleep) is taken into the
    // frame's period, so the work a frame did never shows in virtual time. A new rate, a
    // restarted clock or a skip of the clock on purpose (a test jumping ahead) starts a new run
    // at the frame's start; a skip inside a frame past its period counts in full.
    const bool sameRun = m_VirtualRate == m_FrameRate && m_FrameStartClock == m_VirtualLast &&
                         now <= endOf(m_VirtualFrames + 1);
    if (!sameRun) {
        m_VirtualRate = m_FrameRate;
        m_VirtualBase = m_FrameStartClock <= now ? m_FrameStartClock : now;
        m_VirtualFrames = 0;
        if (endOf(1) < now) {
            m_VirtualBase = now;
        }
    }
    ++m_VirtualFrames;
    const uint64_t end = endOf(m_VirtualFrames);
    if (end > now) {
        EngineClock::Advance(end - now);
    }
    m_VirtualLast = end;
    m_FrameStartClock = end;
    return end;
}

void CVideoDevice::Pace() {
    if (m_FrameRate <= 0) {
        EngineClock::Hold(EngineClock::MonotonicNow());
        return;
    }
    if (EngineClock::IsVirtual()) {
        // Every paced frame lasts exactly one period of the virtual clock, the first included,
        // unless the frames' times come from elsewhere.
        uint64_t now = 0;
        if (m_FrameClock) {
            now = EngineClock::Now();
            const uint64_t next = m_FrameClock();
            if (next > now) {
                EngineClock::Advance(next - now);
                now = next;
            }
            m_VirtualRate = 0;
        } else {
            now = PaceVirtual();
        }
        if (now >= m_NextSecond) {
            m_FramesLastSecond = m_FramesThisSecond;
            m_FramesThisSecond = 0;
            m_BestFramesPerSecond = std::max(m_BestFramesPerSecond, m_FramesLastSecond);
            UpdateHeartbeat();
            m_NextSecond = now + m_CounterFrequency;
        }
        m_FramesThisSecond += 1;
        m_NextFrame = now;
        return;
    }
    m_VirtualRate = 0;
    uint64_t now = EngineClock::MonotonicNow();
    if (now < m_NextFrame) {
        EngineClock::Sleep(m_NextFrame - now);
        now = EngineClock::MonotonicNow();
        while (now < m_NextFrame) {
            EngineClock::Yield();
            now = EngineClock::MonotonicNow();
        }
    }
    // The next frame's time is its place in the schedule while frames keep up with it; once
    // one is late by a quarter period the schedule starts again from now. Held for the whole
    // frame, it is the one time every timer, effect and sound of the frame reads, so that the
    // frames' times (and the input) are all a record needs to repeat the game.
    const uint64_t period = m_CounterFrequency / static_cast<uint64_t>(m_FrameRate);
    if (m_NextFrame != 0 && now - m_NextFrame < period / 4) {
        now = m_NextFrame;
    }
    EngineClock::Hold(now);
    if (now >= m_NextSecond) {
        m_FramesLastSecond = m_FramesThisSecond;
        m_FramesThisSecond = 0;
        m_BestFramesPerSecond = std::max(m_BestFramesPerSecond, m_FramesLastSecond);
        UpdateHeartbeat();
        m_NextSecond = now + m_CounterFrequency;
    }
    m_FramesThisSecond += 1;
    m_NextFrame = now + period;
}

void CVideoDevice::UpdateHeartbeat() {
    if (m_Heartbeat != nullptr && m_HeartbeatFont != nullptr && IsRenderer()) {
        m_HeartbeatFont->DrawToNode(m_Heartbeat, ".");
        m_Heartbeat->SetVisible(true);
    }
}

void CVideoDevice::CaptureFrame() {
    m_ScreenshotPending = false;
    const int32_t w = m_DisplayWidth;
    const int32_t h = m_DisplayHeight;
    std::vector<uint32_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    bool read = false;
    if (m_OpenGL) {
        // The back buffer still holds this frame; a screenshot after presenting would not.
        auto readBuffer = Lookup<void (*)(unsigned)>("glReadBuffer");
        auto readPixels =
            Lookup<void (*)(int, int, int, int, unsigned, unsigned, void*)>("glReadPixels");
        auto pixelStore = Lookup<void (*)(unsigned, int)>("glPixelStorei");
        if (readBuffer != nullptr && readPixels != nullptr) {
            constexpr unsigned kBack = 0x0405;
            constexpr unsigned kBgra = 0x80E1;
            constexpr unsigned kUnsignedByte = 0x1401;
            constexpr unsigned kPackAlignment = 0x0D05;
            std::vector<uint32_t> rows(frame.size());
            if (pixelStore != nullptr) {
                pixelStore(kPackAlignment, 4);
            }
            readBuffer(kBack);
            readPixels(0, 0, w, h, kBgra, kUnsignedByte, rows.data());
            for (int32_t row = 0; row < h; ++row) {
                std::memcpy(&frame[static_cast<size_t>(row) * static_cast<size_t>(w)],
                            &rows[static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w)],
                            static_cast<size_t>(w) * 4u);
            }
            read = true;
        }
    } else if (irr::video::IImage* shot = m_Driver->createScreenShot()) {
        const irr::core::dimension2d<irr::u32> size = shot->getDimension();
        for (int32_t row = 0; row < h && static_cast<irr::u32>(row) < size.Height; ++row) {
            for (int32_t col = 0; col < w && static_cast<irr::u32>(col) < size.Width; ++col) {
                frame[static_cast<size_t>(row) * static_cast<size_t>(w) +
                      static_cast<size_t>(col)] =
                    shot->getPixel(static_cast<irr::u32>(col), static_cast<irr::u32>(row)).color;
            }
        }
        shot->drop();
        read = true;
    }
    if (!read) {
        CEng::ReportError("CVideoDevice", "Screenshot failed: the frame cannot be read");
        return;
    }
    for (uint32_t& pixel : frame) {
        pixel |= 0xFF000000u;
    }
    m_LastFrame = std::move(frame);
    m_LastFrameWidth = w;
    m_LastFrameHeight = h;
    std::vector<std::string> paths;
    paths.swap(m_ScreenshotPaths);
    if (paths.empty()) {
        return;
    }
    irr::video::IImage* image = m_Driver->createImageFromData(
        irr::video::ECF_A8R8G8B8,
        irr::core::dimension2d<irr::u32>(static_cast<irr::u32>(w), static_cast<irr::u32>(h)),
        m_LastFrame.data(), false, false);
    for (const std::string& path : paths) {
        const bool written =
            image != nullptr && m_Driver->writeImageToFile(image, path.c_str(), 90);
        if (!written) {
            CEng::ReportError("CVideoDevice", "Screenshot \"%s\" could not be written",
                              path.c_str());
        }
    }
    if (image != nullptr) {
        image->drop();
    }
}

int32_t CVideoDevice::TextureCount() const {
    return IsRenderer() && m_Driver != nullptr ? static_cast<int32_t>(m_Driver->getTextureCount())
                                               : 0;
}

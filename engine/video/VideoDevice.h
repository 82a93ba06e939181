// CVideoDevice: the engine's one display object, g_VideoDevice.
//
// Creates the window and the renderer (Irrlicht: OpenGL or Burning's Video software renderer,
// or a headless software renderer that needs no display), runs the frame cycle the game drives
// with BeginFrame / EndFrame, paces frames to the target rate on the engine clock, holds the 32
// layers of 2D nodes, the 3D node list and the post-frame callbacks, and feeds g_Input from the
// renderer's events. Game code reaches the renderer only through engine classes; Irrlicht types
// appear here only as forward declarations of private members, and the engine's other platform
// layers reach the renderer objects through VideoDeviceInternal.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/video/PointerList.h"

namespace irr {
class IrrlichtDevice;
struct SEvent;
namespace video {
class IVideoDriver;
}
namespace scene {
class ISceneManager;
class ICameraSceneNode;
class ISceneCollisionManager;
}  // namespace scene
namespace gui {
class IGUIEnvironment;
}
}  // namespace irr

class CNode2D;
class CNode3D;
class CText;
class CInputReceiver;
class CPhysicsWorld;

class CVideoDevice {
public:
    // Requested kinds: 1-3 plain window (input only, nothing presented), 4 OpenGL then software,
    // 5 OpenGL only, 6 software only, kHeadless the software renderer without any display.
    static constexpr int32_t kKindAnyRenderer = 4;
    static constexpr int32_t kKindOpenGL = 5;
    static constexpr int32_t kKindSoftware = 6;
    static constexpr int32_t kKindHeadless = 16;
    // Stored kind of the headless renderer; stored kinds 5-9 are the renderer kinds.
    static constexpr int32_t kStoredHeadless = 7;

    static constexpr int32_t kLayerCount = 32;
    static constexpr int32_t kDefaultFrameRate = 25;
    static constexpr uint32_t kCreationClearColour = 0xFF4B4BFFu;  // red 75, green 75, blue 255
    static constexpr const char* kWindowCoordsKey = "Window Coords";
    static constexpr const char* kProductName = "Gravebeat";
    static constexpr const char* kNoticeLine = "Coin-operated quiz game";
    static constexpr uint64_t kWorkerStartTimeout = 5'000'000'000ull;

    // Called after every 3D frame; a callback returning false is removed after its call.
    using PostFrameCallback = bool (*)();

    // How the frame cycle reaches the 3D nodes (installed by the 3D node module): blink and
    // physics copy, then the node's per-frame callback.
    struct Node3DHooks {
        std::function<void(CNode3D* node, uint64_t now, uint64_t frequency, bool physics)> update;
        std::function<void(CNode3D* node)> callback;
    };

    // Runs at every BeginFrame, after the window's own events reached the input record: the one
    // place where an input source (a test script, the automatic player, a replay) injects this
    // frame's events into g_Input, a recorder notes them, and run controls (screenshots, a frame
    // limit) act. `frame` is the number of frames ended so far. Hooks belong to the run, not to
    // one device: they stay across Close and Create until removed.
    using FrameHook = std::function<void(int32_t frame)>;
    // Returns an id for RemoveFrameHook; hooks run in the order they were added. A hook
    // `beforeEvents` runs first, before the window's events (a recorder notes there what the
    // frame before left in the input record).
    int32_t AddFrameHook(FrameHook hook, bool beforeEvents = false);
    void RemoveFrameHook(int32_t id);
    size_t FrameHookCount() const { return m_FrameHooks.size(); }

    // When the window's X server fails the run. A destroyed window (an X error naming it, as
    // after `XDestroyWindow` from outside) raises the quit request, so the run ends in order;
    // other X errors are reported and the run goes on. A connection to the server that is
    // lost calls `lost` (save what can be saved; it must not touch X) and ends the process at
    // once with status 1, leaving what a killed run leaves.
    using DisplayLost = std::function<void()>;
    void SetDisplayLost(DisplayLost lost) { m_DisplayLost = std::move(lost); }
    bool WindowDestroyed() const { return m_WindowDestroyed; }

    // In virtual time, the time of every next frame from its owner instead of the frame rate:
    // a replay gives each frame the time it had when it was recorded. Called at each frame's
    // end; the clock moves to the time it returns (never back). Empty: the frame rate paces.
    using FrameClock = std::function<uint64_t()>;
    void SetFrameClock(FrameClock clock) { m_FrameClock = std::move(clock); }

    // Sees every renderer event before the input record (the console uses it). Returns true
    // when it took the event; *used is then the handler's answer and the record is untouched.
    // Installed through VideoDeviceInternal.h.
    using EventFilter = std::function<bool(const irr::SEvent& event, bool* used)>;
    // Whether an event filter is installed (the console installs one).
    static bool HasEventFilter() { return static_cast<bool>(GetEventFilter()); }

    // Told the active camera's position whenever it moves (the 3D sound listener).
    using ListenerUpdate = std::function<void(const float position[3])>;
    void SetListenerUpdate(ListenerUpdate update) { m_ListenerUpdate = std::move(update); }

    // Engine services stepped once a frame on the main thread, at the start of EndFrame and on
    // every kind of device (the sound pump, scene-light fades). One per owner; setting a null
    // service removes the owner's. A service of the renderer's objects (`endsWithRenderer`)
    // is removed by Close, with the scene it works on; the others outlive Close.
    using FrameService = std::function<void()>;
    void SetFrameService(const void* owner, FrameService service, bool endsWithRenderer = false);
    size_t FrameServiceCount() const { return m_FrameServices.size(); }

    static constexpr const char* kHeartbeatFace = "Arial";
    static constexpr int32_t kHeartbeatSize = 10;
    static constexpr int32_t kHeartbeatLayer = 31;
    const CNode2D* Heartbeat() const { return m_Heartbeat; }

    CVideoDevice();
    ~CVideoDevice();
    CVideoDevice(const CVideoDevice&) = delete;
    CVideoDevice& operator=(const CVideoDevice&) = delete;

    // Closes any previous device first. Any failure raises the engine quit request.
    bool Create(int32_t kind, int32_t width, int32_t height, int32_t depth, bool fullScreen,
                int32_t reserved, bool antiAlias, bool stencil, bool setUpWindow);
    // Stores "Window Coords" for a window placed inside the screen, stops the worker, empties
    // the lists and releases the renderer.
    bool Close();

    // False when a frame is already begun.
    bool BeginFrame();
    // True when a 3D frame was drawn; false when called out of turn. Paces the frame: in real
    // time it waits for the next frame's place in the schedule, one period after the last
    // (the first frame does not wait), and holds the engine clock at that place until the next
    // frame's end; a frame that starts a quarter period or more late starts the schedule
    // again from when it starts. In virtual time it moves the clock to the end of this frame's
    // period, so that frame k of a run at one rate ends exactly k periods after the run began,
    // whatever the frame's work took or moved the clock by.
    bool EndFrame();

    void SetFrameRate(int32_t framesPerSecond);
    int32_t FrameRate() const { return m_FrameRate; }
    int32_t ConfiguredFrameRate() const { return m_ConfiguredFrameRate; }

    void SetLogicalSize(int32_t width, int32_t height);
    int32_t LogicalWidth() const { return m_LogicalWidth; }
    int32_t LogicalHeight() const { return m_LogicalHeight; }
    bool IsScaling() const { return m_Scaling != 0; }
    // Logical to display coordinates when scaling is on.
    void ToDisplay(int32_t& x, int32_t& y, float& width, float& height) const;
    // Display to logical coordinates (input events).
    void ToLogical(int32_t& x, int32_t& y) const;

    bool TogglePostFrameCallback(PostFrameCallback callback);
    int32_t PostFrameCallbackCount() const { return m_PostFrame.Count(); }
    // Textures the renderer holds (0 without one): what is left between games shows a leak.
    int32_t TextureCount() const;

    void SetActiveLayer(int32_t index) { m_ActiveLayer = index; }
    int32_t ActiveLayer() const { return m_ActiveLayer; }
    // Null for an index outside 0-31.
    CPointerList<CNode2D>* Layer(int32_t index);
    CPointerList<CNode3D>& Nodes3D() { return m_Nodes3D; }
    void SetNode3DHooks(Node3DHooks hooks) { m_Node3DHooks = std::move(hooks); }

    // The mouse cursor's display count: shown while it is 0 or more. Each call raises (show) or
    // lowers (hide) it by one and returns the new count.
    int32_t ShowCursor(bool show);
    int32_t CursorCount() const { return m_CursorCount; }
    bool IsCursorVisible() const { return m_CursorCount >= 0; }

    // Renderer kinds: whether textures are created with mip maps.
    void SetMipMaps(bool on);
    bool MipMaps() const;

    // Draws one frame of `count` spheres (radius 5, 16 segments) at random places in front of
    // the camera, without clearing, and gives the seconds it took on the engine clock; the
    // spheres are removed again. -1 when there is no 3D scene.
    double TimeSphereFrame(int32_t count);

    // Saves the frame being drawn (or the next one) as PNG or JPEG (by the file's extension)
    // just before it is presented; a null path only keeps the pixels for LastFrame.
    void RequestScreenshot(const char* path);
    // Pixels (ARGB, rows top to bottom) of the last screenshot taken.
    const std::vector<uint32_t>& LastFrame() const { return m_LastFrame; }
    int32_t LastFrameWidth() const { return m_LastFrameWidth; }
    int32_t LastFrameHeight() const { return m_LastFrameHeight; }

    // Physics: the switch from the configuration; only honoured on renderer kinds.
    void SetPhysics(bool on) { m_PhysicsOn = on ? 1 : 0; }
    bool IsPhysicsOn() const { return m_PhysicsOn != 0; }
    CPhysicsWorld* Physics() { return m_Physics; }
    int32_t PhysicsSteps() const { return m_PhysicsSteps.load(); }

    bool IsRenderer() const { return m_Kind >= 5 && m_Kind <= 9; }
    // Frames without pictures, on the headless kind only: the frame cycle runs as before (3D
    // and 2D callbacks, effects, blinking, the screen rectangles that presses are tested
    // against) but nothing is rasterised. Whole games then run far faster (the payout
    // simulator); a frame with a screenshot request is still drawn.
    void SetPicturesOff(bool off) { m_PicturesOff = off; }
    bool PicturesOff() const { return m_PicturesOff && m_Headless && !m_ScreenshotPending; }
    bool IsPlainWindow() const { return m_Kind == 2 || m_Kind == 3; }
    bool HasWindow() const { return m_HasWindow; }
    // The window's user closed it (its close button, the window manager's WM_DELETE_WINDOW) and
    // the renderer stopped. Stays set after Close, until the next Create.
    bool WindowClosed() const { return m_WindowClosed; }
    int32_t Kind() const { return m_Kind; }
    const char* Name() const { return m_Name; }
    int32_t DisplayWidth() const { return m_DisplayWidth; }
    int32_t DisplayHeight() const { return m_DisplayHeight; }
    int32_t ColourDepth() const { return m_ColourDepth; }
    bool IsFullScreen() const { return m_FullScreen != 0; }
    int32_t FrameCounter() const { return m_FrameCounter; }
    int32_t FramesLastSecond() const { return m_FramesLastSecond; }
    int32_t BestFramesPerSecond() const { return m_BestFramesPerSecond; }
    int32_t NodesDrawn() const { return m_NodesDrawn; }
    // Changes whenever a renderer is made or released: objects made in a renderer compare it
    // with their own to know whether their renderer objects still exist.
    uint64_t Generation() const { return m_Generation; }
    // True while EndFrame walks the nodes (their callbacks run then).
    bool IsDrawing() const { return m_Drawing; }
    // Size of the screen the window is on (0 x 0 without a window).
    int32_t ScreenWidth() const { return m_ScreenWidth; }
    int32_t ScreenHeight() const { return m_ScreenHeight; }
    uint64_t CounterFrequency() const { return m_CounterFrequency; }
    bool IsAntiAliasActive() const { return m_AntiAliasActive != 0; }
    void SetAntiAliasActive(bool on) { m_AntiAliasActive = on ? 1 : 0; }

    // Background of every 3D frame (ARGB); the game sets it to black.
    uint32_t clearColour = kCreationClearColour;

private:
    // The renderer (null on plain-window kinds): for the 2D and 3D nodes, the input receiver
    // and, through VideoDeviceInternal.h, the engine's other platform layers.
    friend struct CVideoDeviceInternal;
    friend class CNode2D;
    friend class CNode3D;
    friend class CInputReceiver;
    irr::IrrlichtDevice* Device() const { return m_Device; }
    irr::video::IVideoDriver* Driver() const { return m_Driver; }
    irr::scene::ISceneManager* SceneManager() const { return m_Scene; }
    irr::gui::IGUIEnvironment* Gui() const { return m_Gui; }
    irr::scene::ISceneCollisionManager* CollisionManager() const { return m_Collision; }
    irr::scene::ICameraSceneNode* Camera() const { return m_Camera; }
    static void SetEventFilter(EventFilter filter);
    static const EventFilter& GetEventFilter();

    bool CreateRenderer(int32_t kind, int32_t width, int32_t height, int32_t depth, bool fullScreen,
                        bool antiAlias, bool stencil, bool setUpWindow);
    bool CreatePlainWindow(int32_t kind, int32_t width, int32_t height, int32_t depth,
                           bool fullScreen, bool setUpWindow);
    void SetUpWindow(int32_t width, int32_t height);
    void MeasureScreen();
    void InstallServices();
    void CaptureFrame();
    void Pace();
    // Virtual time: moves the clock to the end of this frame's period; returns the frame's end.
    uint64_t PaceVirtual();
    void WorkerLoop();
    void ReleaseRenderer();
    void UpdateHeartbeat();
    void InstallXErrorHandlers();
    void ReportXErrors();
    static int OnXError(void* display, void* error);
    static int OnXConnectionLost(void* display);
    void RunFrameHooks(bool beforeEvents);
    void FindWindow();
    bool WindowPosition(int32_t& left, int32_t& top) const;
    void MoveWindow(int32_t left, int32_t top) const;

    irr::IrrlichtDevice* m_Device = nullptr;
    irr::video::IVideoDriver* m_Driver = nullptr;
    irr::scene::ISceneManager* m_Scene = nullptr;
    irr::gui::IGUIEnvironment* m_Gui = nullptr;
    irr::scene::ISceneCollisionManager* m_Collision = nullptr;
    irr::scene::ICameraSceneNode* m_Camera = nullptr;
    CInputReceiver* m_Receiver = nullptr;
    CPhysicsWorld* m_Physics = nullptr;

    bool m_HasWindow = false;
    bool m_WindowClosed = false;
    bool m_Headless = false;
    bool m_OpenGL = false;
    uint8_t m_FrameBegun = 0;
    uint8_t m_FrameEnded = 0;
    bool m_Drawing = false;
    uint64_t m_Generation = 0;
    int32_t m_ScreenWidth = 0;
    int32_t m_ScreenHeight = 0;
    CPointerList<CNode2D> m_Layers[kLayerCount];
    CPointerList<CNode3D> m_Nodes3D;
    CPointerList<std::remove_pointer_t<PostFrameCallback>> m_PostFrame;
    Node3DHooks m_Node3DHooks;

    // Hand-shake bytes shared with the worker thread.
    std::atomic<uint8_t> m_PhysicsOn{0};
    std::atomic<uint8_t> m_PhysicsBusy{0};
    std::atomic<uint8_t> m_PhysicsDone{1};
    std::atomic<uint8_t> m_WorkerStarted{0};
    std::atomic<uint8_t> m_WorkerRunning{0};
    std::atomic<uint8_t> m_WorkerStop{0};
    std::atomic<int32_t> m_PhysicsSteps{0};
    std::thread m_Worker;

    int32_t m_Kind = 0;
    char m_Name[64] = {};
    int32_t m_ColourDepth = 0;
    uint8_t m_FullScreen = 0;
    int32_t m_DisplayWidth = 0;
    int32_t m_DisplayHeight = 0;
    int32_t m_FrameRate = kDefaultFrameRate;
    int32_t m_ConfiguredFrameRate = kDefaultFrameRate;
    int32_t m_FramesThisSecond = 0;
    int32_t m_FramesLastSecond = 0;
    int32_t m_BestFramesPerSecond = 0;
    int32_t m_FrameCounter = 0;
    int32_t m_NodesDrawn = 0;
    uint64_t m_NextSecond = 0;
    uint64_t m_NextFrame = 0;
    uint64_t m_CounterFrequency = 0;
    // Virtual-time pacing: frame k of a run of frames at one rate ends at exactly
    // base + k x frequency / rate, so that no rounding of the period adds up over frames.
    uint64_t m_VirtualBase = 0;
    uint64_t m_VirtualFrames = 0;
    uint64_t m_VirtualLast = 0;
    uint64_t m_FrameStartClock = 0;  // the clock at BeginFrame (or at the last frame's end)
    int32_t m_VirtualRate = 0;
    int32_t m_LogicalWidth = 0;
    int32_t m_LogicalHeight = 0;
    uint8_t m_Scaling = 0;
    float m_ScaleToDisplayX = 1.0f;
    float m_ScaleToDisplayY = 1.0f;
    float m_ScaleToLogicalX = 1.0f;
    float m_ScaleToLogicalY = 1.0f;
    int32_t m_ActiveLayer = 0;
    uint8_t m_AntiAliasActive = 0;

    bool m_ScreenshotPending = false;
    bool m_PicturesOff = false;
    // Every file asked for since the last capture: screens announced in one frame share its
    // picture.
    std::vector<std::string> m_ScreenshotPaths;
    std::vector<uint32_t> m_LastFrame;
    int32_t m_LastFrameWidth = 0;
    int32_t m_LastFrameHeight = 0;

    struct FrameHookEntry {
        int32_t id;
        FrameHook hook;
        bool beforeEvents = false;
    };
    std::vector<FrameHookEntry> m_FrameHooks;
    FrameClock m_FrameClock;
    int32_t m_NextFrameHookId = 1;
    int32_t m_CursorCount = 0;

    CNode2D* m_Heartbeat = nullptr;
    CText* m_HeartbeatFont = nullptr;
    ListenerUpdate m_ListenerUpdate;
    struct FrameServiceEntry {
        const void* owner;
        FrameService service;
        bool endsWithRenderer;
    };
    std::vector<FrameServiceEntry> m_FrameServices;
    float m_ListenerPosition[3] = {0.0f, 0.0f, 0.0f};
    // The window on the X server (our own connection, for placing and reading its position).
    void* m_X11Display = nullptr;
    unsigned long m_X11Window = 0;
    bool m_OwnX11Display = false;
    DisplayLost m_DisplayLost;
    bool m_WindowDestroyed = false;
    int32_t m_XErrorsReported = 0;
    std::vector<std::string> m_XReports;  // X errors seen inside Xlib, reported at a frame
};

extern CVideoDevice g_VideoDevice;

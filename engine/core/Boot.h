// The engine's start and end: CEng::Boot (declared in Eng.h) encloses the whole game, and
// CreateGameEnvironment turns the game's display and sound request into devices.
//
// Configuration comes from three places, merged here: the game's VideoConfig record, the build
// keys "1" to "11" of the program's build block and the operator's User.ini keys. An engineer
// running the program by hand may override a few of them for one run (SRunOptions); those
// overrides never reach User.ini.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CSettings;
class CGameSettings;

// The display and sound request of the game, copied by value into the engine's configuration.
struct VideoConfig {
    // 1-3 plain window, 4 3D renderer (OpenGL, then the software renderer), 5 OpenGL only,
    // 6 software renderer only, 10 automatic (kind 4, else a plain window), 16 headless.
    int32_t DriverKind;
    int32_t LogicalWidth;   // 0: the display width
    int32_t LogicalHeight;  // 0: the display height
    int32_t DisplayWidth;
    int32_t DisplayHeight;
    int32_t ColourDepth;  // 0: 32
    int32_t FrameRate;    // 0: keep the device's default
    uint8_t FullScreen;
    int32_t Reserved;   // no effect; forced to 0 when full screen
    int32_t AudioKind;  // 1-3 a sound device of that kind; anything else none
    // 0 and 4: cleared before use; 1 physics; 2 stencil; 3 anti-aliasing; 5 nothing;
    // 6 textures without mip maps; 7 leave the window uncaptioned, unplaced and hidden.
    uint8_t Options[8];
};

enum : int32_t {
    kVideoOptionPhysics = 1,
    kVideoOptionStencil = 2,
    kVideoOptionAntiAlias = 3,
    kVideoOptionNoMipMaps = 6,
    kVideoOptionNoWindowSetUp = 7,
};

inline constexpr int32_t kDriverKindAutomatic = 10;
inline constexpr int32_t kDriverKindFallback = 1;  // the plain window kind 10 falls back to

// Display sizes of build key "2", index 1-8.
struct SScreenSize {
    int32_t width;
    int32_t height;
};
inline constexpr SScreenSize kScreenSizes[8] = {{160, 120},   {320, 240},  {640, 480},
                                                {800, 600},   {1024, 768}, {1280, 768},
                                                {1280, 1024}, {1650, 1050}};

// One run's engineer overrides (the program's command line). Zero values change nothing.
struct SRunOptions {
    int32_t driverKind = 0;  // a video kind that replaces the configured one, without fallback
    bool windowed = false;   // never full screen, whatever the configuration says
    bool virtualTime = false;
    // Where the virtual clock starts (0: its usual start). A replay starts it after every clock
    // reading the program made before the boot, as a real run's frames come after them.
    uint64_t virtualStart = 0;
    bool seeded = false;
    uint32_t seed = 0;          // the engine generator's start state when `seeded`
    std::string shotsFolder;    // screenshots of every announced screen go here
    int32_t frameLimit = 0;     // the quit request is raised when this many frames have ended
    uint16_t platformPort = 0;  // the money platform's TCP port instead of the protocol's own

    bool Any() const {
        return driverKind != 0 || windowed || virtualTime || seeded || !shotsFolder.empty() ||
               frameLimit != 0 || platformPort != 0;
    }
};
void SetRunOptions(const SRunOptions& options);
const SRunOptions& GetRunOptions();

// The engine's own configuration: the game's record after every merge, and how it came about.
struct SEngineConfig {
    VideoConfig video{};
    bool kindForced = false;  // build key "1" (or a run option) chose the kind: no fallback
    int32_t width = 0;        // the working display size handed to the device
    int32_t height = 0;
};
const SEngineConfig& GetEngineConfig();

// Steps 1-5 of CreateGameEnvironment without any device: the record merged with the build keys,
// User.ini and the run's overrides. Clears option bytes 0 and 4 of `config`.
SEngineConfig MergeVideoConfig(VideoConfig& config, CSettings& settings,
                               const SRunOptions& options);

// Stores the User.ini payout lists ("PAYOUTPERCENTAGE", "PRICEOFPLAY", "MAXIMUMPRIZE") whose
// build keys ("7", "8", "9") are present and 0 into the game settings, one item per stake group.
void ApplyPayoutLists(CSettings& settings, CGameSettings& gameSettings);

// What the cursor rule asks for a window (full screen or not) on a platform protocol.
enum class ECursorAction { Show, Hide, Leave };
ECursorAction CursorRule(bool fullScreen, CSettings& settings, int32_t protocol);

// Merges `config` into the engine's configuration, creates the video and sound devices, measures
// the machine, applies the payout lists and sets the cursor. True when everything was created;
// every failure is reported under "Kiln".
bool CreateGameEnvironment(VideoConfig* config);

// How the video device is created (tests replace it to see the attempts of the automatic kind).
using VideoDeviceCreator =
    std::function<bool(int32_t kind, int32_t width, int32_t height, int32_t depth, bool fullScreen,
                       int32_t reserved, bool antiAlias, bool stencil, bool setUpWindow)>;
void SetVideoDeviceCreator(VideoDeviceCreator creator);  // empty: the engine's video device

// The machine's speed: larger is slower, above 32 a slow machine. Measured once with a frame of
// 500 spheres (or taken from User.ini "PlatformPerformanceLevel") and kept; -1 while unknown.
inline constexpr int32_t kSlowMachineLevel = 32;
inline constexpr int32_t kPerformanceSpheres = 500;
int32_t GetPlatformPerformanceLevel();
void ForgetPlatformPerformanceLevel();  // tests: measure again at the next call
// What the game saves when the run is cut short where it stands (the window's X server gone),
// after the journal and game settings: it must not touch the display. Empty: nothing.
void SetInterruptedSave(std::function<void()> save);

// Takes a level measured elsewhere (a replay: the recorded machine's), as if measured here.
void SetPlatformPerformanceLevel(int32_t level);

// "<data folder>/output/executing": present exactly while the game runs. A marker left from an
// earlier run means that run did not end normally.
inline constexpr const char* kMarkerName = "executing";
std::string MarkerPath();
// The journal category that counts runs found interrupted at boot.
inline constexpr const char* kInterruptedCategory = "Game Interrupted";

// Whether the last boot ended without running the game, or the game could not start.
bool BootFailed();
// The game says it could not start (environment, high scores or scene set-up failed); the
// first reason given in a run is the one told (a null reason keeps an earlier one).
void MarkBootFailed(const char* reason = nullptr);
// After a failed boot, the one line that tells the person who started the program why, and
// where the error log is: "gravebeat: cannot start: REASON (error log: PATH)". Empty when the
// boot did not fail.
std::string BootFailureLine(const char* program);

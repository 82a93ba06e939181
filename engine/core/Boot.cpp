// CEng::Boot, CreateGameEnvironment and the machine's performance level.
#include "engine/core/Boot.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/assets/ArchivePaths.h"
#include "engine/audio/Audio.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineWiring.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/core/TextUtil.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"

namespace {

// Module names that boot and environment errors are reported under.
constexpr const char* kBootModule = "CEng";
constexpr const char* kEnvironmentModule = "Kiln";

// User.ini words of "fullscreen", tried in this order.
constexpr const char* kWindowedWords[] = {"0", "no", "zero", "nil", "off"};
// These are tried after kWindowedWords, so a value matching both lists counts as windowed. "o"
// matches "off" first and means a window; "y" matches "yes" and means full screen.
constexpr const char* kFullScreenWords[] = {"1", "yes", "on"};

// Ties a comma-separated User.ini list to one per-group setter. The build key must be present and
// zero for the list to be used.
struct SPayoutList {
    const char* userKey;
    const char* buildKey;
    enum class Kind { Percentage, PriceOfPlay, MaximumPrize } kind;
};
constexpr SPayoutList kPayoutLists[] = {
    {"PAYOUTPERCENTAGE", "7", SPayoutList::Kind::Percentage},
    {"PRICEOFPLAY", "8", SPayoutList::Kind::PriceOfPlay},
    {"MAXIMUMPRIZE", "9", SPayoutList::Kind::MaximumPrize},
};

SRunOptions g_RunOptions;
SEngineConfig g_EngineConfig;
VideoDeviceCreator g_Creator;
// -1 means not measured yet; GetPlatformPerformanceLevel fills it in and caches it.
int32_t g_PerformanceLevel = -1;
// Set by MarkBootFailed and cleared at the start of each Boot.
bool g_BootFailed = false;
// Why the boot failed, and the error log the failure went to (the data folder changes once the
// platform is attached).
std::string g_FailureReason;
std::string g_FailureLog;
// The game's own entry, run by Boot between writing the marker and removing it.
CEng::GameEntry g_GameEntry = nullptr;

// The stored value, compared case-insensitively over its own length, is the beginning of `word`.
bool ValueStartsWord(const char* value, const char* word) {
    // "Of" matches "off". "offline" does not, because the comparison runs over all 7 of its
    // characters.
    return strncasecmp(value, word, strlen(value)) == 0;
}

// A build key and its value byte; false when the key is absent.
bool BuildKey(CSettings& settings, const char* key, uint8_t& value) {
    // Only the first byte of the stored value is used.
    const uint8_t* found = settings.Find(key, SETTING_BUILD);
    if (found == nullptr) {
        return false;
    }
    value = found[0];
    return true;
}

bool CreateVideo(int32_t kind, int32_t width, int32_t height, int32_t depth, bool fullScreen,
                 int32_t reserved, bool antiAlias, bool stencil, bool setUpWindow) {
    // A creator set through SetVideoDeviceCreator replaces g_VideoDevice.Create for every creation
    // attempt.
    if (g_Creator) {
        return g_Creator(kind, width, height, depth, fullScreen, reserved, antiAlias, stencil,
                         setUpWindow);
    }
    return g_VideoDevice.Create(kind, width, height, depth, fullScreen, reserved, antiAlias,
                                stencil, setUpWindow);
}

// "%d/%d/%04d %02d:%02d:%02d": day, month, year, hour, minute, second of local time.
std::string MarkerText() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[64];
    // The month is tm_mon + 1 and the year tm_year + 1900, because struct tm counts months from 0
    // and years from 1900.
    snprintf(text, sizeof text, "%d/%d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// A marker that survived an earlier run: the run was killed or crashed while the game ran.
// The operator learns of it from the error log and the journal; the journal is saved at once
// so that the count survives another interruption.
void ReportInterruptedRun() {
    const std::string path = MarkerPath();
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        return;
    }
    char started[128] = {};
    // At most 127 bytes are read and then terminated, so a longer marker is cut.
    const size_t length = fread(started, 1, sizeof started - 1, file);
    fclose(file);
    started[length] = '\0';
    // Newlines and other control characters become spaces so the text stays on one log line.
    for (char& c : started) {
        if (c == '\n' || c == '\r' || (c != '\0' && static_cast<unsigned char>(c) < 0x20)) {
            c = ' ';
        }
    }
    CEng::ReportError(kBootModule, "The run started %s was interrupted",
                      started[0] != '\0' ? started : "at an unknown time");
    g_Journal.Count(kInterruptedCategory);
    g_Journal.Save(CJournal::kFileName);
}

bool WriteMarker() {
    const std::string path = MarkerPath();
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const std::string text = MarkerText();
    // Both fputs and fclose must succeed; fclose runs even when fputs failed.
    const bool written = fputs(text.c_str(), file) >= 0;
    return fclose(file) == 0 && written;
}

std::function<void()> g_InterruptedSave;

// The window's X server gone: what the shut-down would save is saved now, for the process
// ends at once (the marker stays: the run was interrupted).
void SaveOnDisplayLost() {
    // Saves the same records as ShutDown, plus the game's own save if SetInterruptedSave gave one.
    g_GameSettings.Save();
    g_Journal.Save(CJournal::kFileName);
    if (g_InterruptedSave) {
        g_InterruptedSave();
    }
}

// Run controls that act every frame: the frame limit and the shots of announced screens.
int32_t g_FrameLimitHook = 0;

void InstallRunControls() {
    g_VideoDevice.SetDisplayLost(SaveOnDisplayLost);
    if (g_RunOptions.virtualTime) {
        // Virtual time starts at the given value, or at the clock's own default when virtualStart
        // is 0.
        if (g_RunOptions.virtualStart != 0) {
            EngineClock::UseVirtualTime(g_RunOptions.virtualStart);
        } else {
            EngineClock::UseVirtualTime();
        }
    }
    if (g_RunOptions.seeded) {
        CEng::SetRandomState(g_RunOptions.seed);
    }
    if (g_RunOptions.platformPort != 0) {
        g_PlatformCommunicationProtocols.SetPort(g_RunOptions.platformPort);
    }
    if (!g_RunOptions.shotsFolder.empty()) {
        ScreenShots::Start(g_RunOptions.shotsFolder);
    }
    if (g_RunOptions.frameLimit > 0) {
        // Raised while the last allowed frame is drawn: loops end after it.
        const int32_t last = g_VideoDevice.FrameCounter() + g_RunOptions.frameLimit - 1;
        g_FrameLimitHook = g_VideoDevice.AddFrameHook([last](int32_t frame) {
            if (frame >= last) {
                CEng::RequestQuit();
            }
        });
    }
}

// Undoes the hooks and shots of InstallRunControls on each way out of Boot. The clock, the random
// seed and the port stay as set.
void RemoveRunControls() {
    g_VideoDevice.SetDisplayLost(nullptr);
    if (g_FrameLimitHook != 0) {
        g_VideoDevice.RemoveFrameHook(g_FrameLimitHook);
        g_FrameLimitHook = 0;
    }
    ScreenShots::Stop();
}

// Closes what the boot opened, in the fixed order: records first, so nothing moved is lost
// even when a device hangs on close.
void ShutDown() {
    g_GameSettings.Save();
    g_Journal.Save(CJournal::kFileName);
    g_PlatformCommunicationProtocols.Disconnect();
    RemoveEngineWiring();
    g_Audio.Close();
    g_VideoDevice.Close();
}

// Keeps the first reason of a run, with the error log of the moment.
void NoteFailure(const std::string& reason) {
    // Later reasons are ignored, so the failure line names the first cause of the run.
    if (!g_FailureReason.empty()) {
        return;
    }
    g_FailureReason = reason;
    std::error_code ignored;
    // The log path is made absolute and normalised now, because the data folder can change later
    // in the run.
    const std::filesystem::path log =
        std::filesystem::path(CEng::DataFolder()) / "output" / CEng::kErrorLogName;
    g_FailureLog = std::filesystem::absolute(log, ignored).lexically_normal().string();
}

}  // namespace

void SetInterruptedSave(std::function<void()> save) {
    g_InterruptedSave = std::move(save);
}

void SetRunOptions(const SRunOptions& options) {
    g_RunOptions = options;
}

const SRunOptions& GetRunOptions() {
    return g_RunOptions;
}

const SEngineConfig& GetEngineConfig() {
    return g_EngineConfig;
}

void SetVideoDeviceCreator(VideoDeviceCreator creator) {
    g_Creator = std::move(creator);
}

std::string MarkerPath() {
    // This points into the output folder that Boot creates before it writes the marker.
    return std::string(CEng::DataFolder()) + "//output//" + kMarkerName;
}

bool BootFailed() {
    return g_BootFailed;
}

void MarkBootFailed(const char* reason) {
    g_BootFailed = true;
    if (reason != nullptr) {
        NoteFailure(reason);
    }
}

std::string BootFailureLine(const char* program) {
    // Returns an empty string when the boot did not fail. A failure with no reason gets a generic
    // one, so the line always has a cause and a log path.
    if (!g_BootFailed) {
        return {};
    }
    if (g_FailureReason.empty()) {
        NoteFailure("the game could not start");
    }
    // The line reads as "<program>: cannot start: <reason> (error log: <absolute log path>)".
    return std::string(program) + ": cannot start: " + g_FailureReason +
           " (error log: " + g_FailureLog + ")";
}

SEngineConfig MergeVideoConfig(VideoConfig& config, CSettings& settings,
                               const SRunOptions& options) {
    // Options 0 and 4 are cleared in the caller's struct before it is copied, so they are zero in
    // both the caller's config and the result.
    config.Options[0] = 0;
    config.Options[4] = 0;
    SEngineConfig merged;
    merged.video = config;
    VideoConfig& video = merged.video;
    uint8_t value = 0;

    // A non-zero build key 1 forces the driver kind, which stops CreateGameEnvironment from
    // choosing one automatically.
    if (BuildKey(settings, "1", value) && value != 0) {
        video.DriverKind = value;
        merged.kindForced = true;
    }

    merged.width = video.DisplayWidth;
    merged.height = video.DisplayHeight;
    // Values 1 to 8 index kScreenSizes from 0, so 3 picks kScreenSizes[2]; any other value keeps
    // the display size.
    if (BuildKey(settings, "2", value) && value >= 1 && value <= 8) {
        merged.width = kScreenSizes[value - 1].width;
        merged.height = kScreenSizes[value - 1].height;
    }

    // The User.ini word is consulted only when the config asks for a window. It can turn full
    // screen on; a windowed word just leaves it off.
    if (video.FullScreen == 0) {
        if (const char* word = settings.FindText("fullscreen", SETTING_USER)) {
            bool decided = false;
            for (const char* windowed : kWindowedWords) {
                if (ValueStartsWord(word, windowed)) {
                    decided = true;
                    break;
                }
            }
            for (size_t i = 0; !decided && i < std::size(kFullScreenWords); ++i) {
                if (ValueStartsWord(word, kFullScreenWords[i])) {
                    video.FullScreen = 1;
                    decided = true;
                }
            }
        }
    }
    // Build key 4 overrides the User.ini word: 1 means full screen and any other non-zero value
    // means a window.
    if (BuildKey(settings, "4", value) && value != 0) {
        video.FullScreen = value == 1 ? 1 : 0;
    }

    // Build key 3 picks 32 or 16 bits. The User.ini bpp word can override it, and a depth still at
    // 0 becomes 32.
    if (BuildKey(settings, "3", value)) {
        if (value == 1) {
            video.ColourDepth = 32;
        } else if (value == 2) {
            video.ColourDepth = 16;
        }
    }
    if (const char* bpp = settings.FindText("bpp", SETTING_USER)) {
        if (ValueStartsWord(bpp, "16")) {
            video.ColourDepth = 16;
        } else if (ValueStartsWord(bpp, "32")) {
            video.ColourDepth = 32;
        }
    }
    if (video.ColourDepth == 0) {
        video.ColourDepth = 32;
    }

    // An engineer's run: the kind asked for on the command line, and a window if wanted.
    if (options.driverKind != 0) {
        video.DriverKind = options.driverKind;
        merged.kindForced = true;
    }
    if (options.windowed) {
        video.FullScreen = 0;
    }
    if (video.FullScreen != 0) {
        // Reserved is cleared whenever the result is full screen.
        video.Reserved = 0;
    }
    return merged;
}

void ApplyPayoutLists(CSettings& settings, CGameSettings& gameSettings) {
    for (const SPayoutList& list : kPayoutLists) {
        uint8_t value = 0;
        // A list applies only when its build key exists and holds zero.
        if (!BuildKey(settings, list.buildKey, value) || value != 0) {
            continue;
        }
        const char* found = settings.FindText(list.userKey, SETTING_USER);
        if (found == nullptr) {
            continue;
        }
        const std::string text = Trim(found);
        size_t start = 0;
        // There is one item per group, split at commas. "70,80" over three groups gives 70, 80 and
        // 80, because the last item repeats.
        for (int32_t group = 0; group < gameSettings.GetGroupCount(); ++group) {
            const size_t comma = text.find(',', start);
            const std::string item =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (list.kind == SPayoutList::Kind::Percentage) {
                const double percent = strtod(item.c_str(), nullptr);
                // An out-of-range item is skipped, and that group keeps the value it had.
                if (percent >= 0.0 && percent <= 100.0) {
                    gameSettings.SetPayoutPercentage(group, static_cast<float>(percent));
                }
            } else {
                const long pence = strtol(item.c_str(), nullptr, 10);
                // An amount must be non-negative and fit in int32_t to be applied.
                if (pence >= 0 && pence <= INT32_MAX) {
                    if (list.kind == SPayoutList::Kind::PriceOfPlay) {
                        gameSettings.SetPriceOfPlay(group, static_cast<int32_t>(pence));
                    } else {
                        gameSettings.SetMaximumPrize(group, static_cast<int32_t>(pence));
                    }
                }
            }
            // At the end of the text the start stays: the last item repeats for later groups.
            if (comma != std::string::npos) {
                start = comma + 1;
            }
        }
    }
}

// A windowed run without the key shows the cursor. Otherwise, protocols 1 to 6 hide it and any
// other protocol leaves it as it is.
ECursorAction CursorRule(bool fullScreen, CSettings& settings, int32_t protocol) {
    // The key is compared as a raw byte: only a first byte of value 1 counts.
    const uint8_t* show = settings.Find("SHOWCURSOR", SETTING_USER);
    const bool keyMatches = show != nullptr && show[0] == 1;
    if (!fullScreen && !keyMatches) {
        return ECursorAction::Show;
    }
    if (protocol >= 1 && protocol <= 6) {
        return ECursorAction::Hide;
    }
    return ECursorAction::Leave;
}

bool CreateGameEnvironment(VideoConfig* config) {
    if (config == nullptr) {
        CEng::ReportError(kEnvironmentModule, "Invalid parameters (null)");
        return false;
    }
    bool ok = true;
    // The merged result in g_EngineConfig is what the rest of the run reads through
    // GetEngineConfig. *config only loses options 0 and 4 and supplies the fallback logical size.
    g_EngineConfig = MergeVideoConfig(*config, g_Settings, g_RunOptions);
    VideoConfig& video = g_EngineConfig.video;
    g_VideoDevice.SetPhysics(video.Options[kVideoOptionPhysics] != 0);
    if (video.FrameRate != 0) {
        g_VideoDevice.SetFrameRate(video.FrameRate);
    }

    const bool antiAlias = video.Options[kVideoOptionAntiAlias] != 0;
    const bool stencil = video.Options[kVideoOptionStencil] != 0;
    const bool setUpWindow = video.Options[kVideoOptionNoWindowSetUp] == 0;
    g_VideoDevice.SetAntiAliasActive(antiAlias);
    // For the automatic kind, the renderer is tried first. The fallback kind is tried next,
    // without anti-aliasing or stencil and always with window set-up. The kind that worked is
    // written back into the config.
    if (video.DriverKind == kDriverKindAutomatic && !g_EngineConfig.kindForced) {
        if (CreateVideo(CVideoDevice::kKindAnyRenderer, g_EngineConfig.width, g_EngineConfig.height,
                        video.ColourDepth, video.FullScreen != 0, video.Reserved, antiAlias,
                        stencil, setUpWindow)) {
            video.DriverKind = CVideoDevice::kKindAnyRenderer;
        } else if (CreateVideo(kDriverKindFallback, g_EngineConfig.width, g_EngineConfig.height,
                               video.ColourDepth, video.FullScreen != 0, video.Reserved, false,
                               false, true)) {
            video.DriverKind = kDriverKindFallback;
        } else {
            CEng::ReportError(kEnvironmentModule, "Failed to create video device (%d)",
                              kDriverKindAutomatic);
            NoteFailure("no window or renderer could be created (is DISPLAY set?)");
            ok = false;
        }
    } else if (!CreateVideo(video.DriverKind, g_EngineConfig.width, g_EngineConfig.height,
                            video.ColourDepth, video.FullScreen != 0, video.Reserved, antiAlias,
                            stencil, setUpWindow)) {
        CEng::ReportError(kEnvironmentModule, "Failed to create video device (%d)",
                          video.DriverKind);
        NoteFailure("the video device of kind " + std::to_string(video.DriverKind) +
                    " could not be created (is DISPLAY set?)");
        ok = false;
    } else if (g_VideoDevice.IsRenderer()) {
        g_VideoDevice.SetMipMaps(video.Options[kVideoOptionNoMipMaps] == 0);
    }
    // A failed creation raised the quit request; the game learns of the failure from the
    // result, and the engine still closes down in order.

    if (video.Options[kVideoOptionPhysics] != 0 && !g_VideoDevice.IsRenderer()) {
        g_VideoDevice.SetPhysics(false);
    }
    // A zero logical width or height falls back to the display size in the caller's config.
    if (video.LogicalWidth == 0 || video.LogicalHeight == 0) {
        video.LogicalWidth = config->DisplayWidth;
        video.LogicalHeight = config->DisplayHeight;
    }
    g_VideoDevice.SetLogicalSize(video.LogicalWidth, video.LogicalHeight);

    // Measured here, once the video device exists, and cached for later calls.
    GetPlatformPerformanceLevel();

    // Only audio kinds 1 to 3 are created; any other value leaves sound off without failing.
    if (video.AudioKind >= 1 && video.AudioKind <= 3 && !g_Audio.Create(video.AudioKind)) {
        CEng::ReportError(kEnvironmentModule, "Failed to create audio device (%d)",
                          video.AudioKind);
        // A cabinet without sound is out of order; a desk without a sound card can still play
        // through OpenAL's silent output.
        NoteFailure(
            "no sound device could be opened; to run without sound, start it with "
            "ALSOFT_DRIVERS=null (OpenAL's silent output)");
        ok = false;
    }
    // Engine wiring is installed only when some video device was created.
    if (g_VideoDevice.Kind() != 0) {
        InstallEngineWiring(g_VideoDevice);
    }

    // The User.ini payout lists overwrite the game settings' per-group values.
    ApplyPayoutLists(g_Settings, g_GameSettings);

    switch (CursorRule(video.FullScreen != 0, g_Settings,
                       g_PlatformCommunicationProtocols.GetProtocol())) {
        case ECursorAction::Show:
            // The call is repeated until its returned value crosses zero: non-negative after
            // showing, negative after hiding.
            while (g_VideoDevice.ShowCursor(true) < 0) {
            }
            break;
        case ECursorAction::Hide:
            while (g_VideoDevice.ShowCursor(false) >= 0) {
            }
            break;
        case ECursorAction::Leave:
            break;
    }

    if (!ok) {
        // Each failure has already reported its own error. This adds one summary line, and the
        // caller gets false.
        CEng::ReportError(kEnvironmentModule, "Failed to create game environment!");
    }
    return ok;
}

// The level is the sphere-frame time in seconds, divided by the processor count, times 100,
// truncated: 0.06 s on 4 processors gives 1. A User.ini value replaces the measurement. A failed
// measurement with no setting caches -1, so the next call measures again.
int32_t GetPlatformPerformanceLevel() {
    if (g_PerformanceLevel != -1) {
        return g_PerformanceLevel;
    }
    int32_t level = -1;
    const double seconds = g_VideoDevice.TimeSphereFrame(kPerformanceSpheres);
    if (seconds >= 0.0) {
        // hardware_concurrency may report 0, so at least 1 is used.
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        level = static_cast<int32_t>(std::trunc(seconds / processors * 100.0));
    }
    if (const char* configured = g_Settings.FindText("PlatformPerformanceLevel", SETTING_USER)) {
        level = static_cast<int32_t>(strtol(configured, nullptr, 10));
    }
    g_PerformanceLevel = level;
    return level;
}

void ForgetPlatformPerformanceLevel() {
    g_PerformanceLevel = -1;
}

void SetPlatformPerformanceLevel(int32_t level) {
    g_PerformanceLevel = level;
}

void CEng::SetGameEntry(GameEntry entry) {
    g_GameEntry = entry;
}

void CEng::Boot() {
    // The last run's failure is cleared, so each Boot reports only its own.
    g_BootFailed = false;
    g_FailureReason.clear();
    g_FailureLog.clear();
    InstallRunControls();

    // The default archive and the archive password start empty on each boot.
    SetDefaultArchive("");
    SetArchivePassword("");

    uint8_t protocol = 0;
    // Build key 11 holds the platform protocol. A missing key or a failed connection ends the boot
    // before any record is loaded.
    if (!BuildKey(g_Settings, "11", protocol) ||
        !g_PlatformCommunicationProtocols.Connect(protocol)) {
        ReportError(kBootModule, "Failed to attach to a platform");
        MarkBootFailed(
            ("the money platform of protocol " + std::to_string(protocol) + " did not answer")
                .c_str());
        RemoveRunControls();
        return;
    }
    if (const char* forced = g_Settings.FindText("PlatformCommunicationProtocols", SETTING_USER)) {
        // The User.ini key is used only when the first connection left protocol 0. "open", in any
        // case, connects protocol 3; anything else connects 0.
        if (g_PlatformCommunicationProtocols.GetProtocol() == 0 &&
            !g_PlatformCommunicationProtocols.Connect(strcasecmp(forced, "open") == 0 ? 3 : 0)) {
            ReportError(kBootModule, "Failed to attach to a platform forced by user key");
            MarkBootFailed("the money platform User.ini asks for did not answer");
            RemoveRunControls();
            return;
        }
    }

    // Records load before the marker check, so the journal can count an interrupted run.
    g_Journal.Load(CJournal::kFileName);
    LoadState();
    g_GameSettings.Load();

    const std::string dataFolder = DataFolder();
    std::error_code ignored;
    // The folders are made before ReportInterruptedRun and WriteMarker, which both use the output
    // folder.
    std::filesystem::create_directories(dataFolder, ignored);
    std::filesystem::create_directories(dataFolder + "/output", ignored);
    ReportInterruptedRun();
    // Prizes a stop or the platform left unpaid: on record for the operator, and what is surely
    // owed is paid now.
    LoadOwedPayments();
    PayOwedPrizesNow();

    // Without the marker the folder cannot be written, and neither could the journal and the
    // game settings: no game may take money whose record would be lost.
    if (!WriteMarker()) {
        // errno is read right after WriteMarker fails, before later calls can change it.
        const std::string why = strerror(errno);
        ReportError(kBootModule, "Cannot write to the data folder %s (%s)", dataFolder.c_str(),
                    why.c_str());
        MarkBootFailed(
            ("cannot write to the data folder " + dataFolder + " (" + why + ")").c_str());
    } else {
        if (g_GameEntry != nullptr) {
            g_GameEntry();
        }
        // The marker is removed only after the game returns, so a crash inside the game leaves it
        // for the next boot to report.
        remove(MarkerPath().c_str());
    }

    // Shut-down runs whether or not the marker could be written.
    ShutDown();
    RemoveRunControls();
}

// What the game benchmarks share: an Xvfb of their own when there is no display, a game folder
// with links to the built archives, the engine opened as the game opens it, the frame timer
// (wall and this thread's processor time per frame) with its percentiles, and the peak memory.
// Header-only: every bench/*.cpp is a program of its own.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineWiring.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneSetup.h"

namespace benchsupport {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kArchives[] = {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"};
inline constexpr const char* kNoAssets = "no built assets (run make assets, or set GB_GAME_DATA)";

// Starts Xvfb on a free display number in [first, last) when there is no display, for the life
// of the program.
class OwnDisplay {
public:
    OwnDisplay(int first, int last) {
        if (std::getenv("DISPLAY") != nullptr) {
            return;
        }
        for (int n = first; n < last; ++n) {
            // (snprintf: GCC 12 warns wrongly about string concatenation here.)
            char lock[64];
            char display[16];
            char socket[64];
            std::snprintf(lock, sizeof(lock), "/tmp/.X%d-lock", n);
            std::snprintf(display, sizeof(display), ":%d", n);
            std::snprintf(socket, sizeof(socket), "/tmp/.X11-unix/X%d", n);
            if (fs::exists(lock)) {
                continue;
            }
            m_Pid = fork();
            if (m_Pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                       "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100 && !fs::exists(socket); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (fs::exists(socket)) {
                // The socket appears a moment before the server accepts connections.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                setenv("DISPLAY", display, 1);
                return;
            }
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
            m_Pid = -1;
        }
    }
    ~OwnDisplay() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

private:
    pid_t m_Pid = -1;
};

// The built assets (`make assets`): GB_GAME_DATA, else build/run or build-test/run beside this
// program's build folder; the first that holds every one of the needed files.
inline fs::path FindAssets(std::initializer_list<const char*> needed = {"data2.dpk"}) {
    if (const char* dir = std::getenv("GB_GAME_DATA"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();  // <build>/bin
    const fs::path root = program.parent_path().parent_path();
    for (const fs::path& candidate :
         {program.parent_path() / "run", root / "build" / "run", root / "build-test" / "run"}) {
        if (std::all_of(needed.begin(), needed.end(),
                        [&](const char* name) { return fs::exists(candidate / name); })) {
            return candidate;
        }
    }
    return {};
}

// A game folder of its own, the current folder while it lives, holding links to the built
// archives (those that exist) and to any extra entries of the assets folder. Without built
// assets it is made only when the assets are optional; `ready` says whether the bench can run.
struct Folder {
    fs::path path;
    fs::path previous;
    bool ready = false;
    bool assets = false;

    explicit Folder(const std::string& tag, std::initializer_list<const char*> extras = {},
                    bool assetsOptional = false,
                    std::initializer_list<const char*> needed = {"data2.dpk"}) {
        const fs::path built = FindAssets(needed);
        assets = !built.empty();
        if (!assets && !assetsOptional) {
            return;
        }
        path = fs::temp_directory_path() / ("gb_bench_" + tag + "." + std::to_string(getpid()));
        fs::create_directories(path);
        if (assets) {
            for (const char* name : kArchives) {
                if (fs::exists(built / name)) {
                    fs::create_symlink(fs::absolute(built / name), path / name);
                }
            }
            for (const char* name : extras) {
                fs::create_symlink(fs::absolute(built / name), path / name);
            }
        }
        previous = fs::current_path();
        fs::current_path(path);
        ready = true;
    }
    ~Folder() {
        if (!path.empty()) {
            fs::current_path(previous);
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// How the engine is opened: the renderer, the logical size, the frame rate, and which of the
// game's set-up steps run before the scene.
struct EngineOptions {
    int32_t kind = CVideoDevice::kKindHeadless;
    int32_t logicalWidth = 0;
    int32_t logicalHeight = 0;
    int32_t frameRate = 24;
    bool engineWiring = false;    // the whole wiring, in place of the media factory alone
    bool frameHooks = false;      // the 3D nodes' frame hooks
    bool measureMachine = false;  // the game measures the machine before its set-up
};

// Opens the 800x600 device, loopback sound and the archives as the game does. False (and
// nothing left open) when the device does not open.
inline bool OpenEngine(const EngineOptions& options) {
    g_VideoDevice.SetLogicalSize(options.logicalWidth, options.logicalHeight);
    g_VideoDevice.SetFrameRate(options.frameRate);
    if (!g_VideoDevice.Create(options.kind, 800, 600, 32, false, 0, false, false, false)) {
        return false;
    }
    g_Audio.CreateLoopback(1);
    if (options.engineWiring) {
        InstallEngineWiring(g_VideoDevice);
    } else {
        InstallMediaFactory();
    }
    if (options.frameHooks) {
        InstallNode3DFrameHooks(g_VideoDevice);
    }
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    if (options.measureMachine) {
        GetPlatformPerformanceLevel();
    }
    return true;
}

// Releases the scene (safe when its set-up failed) and closes what OpenEngine opened.
inline void CloseEngine(bool engineWiring = false) {
    ReleaseGameScene();
    if (engineWiring) {
        RemoveEngineWiring();
    }
    g_Audio.Close();
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    CEng::ClearQuitRequest();
}

// Opens the engine and sets up the game's scene. On failure the bench is skipped with the
// reason, whatever was opened is closed again, and the result is false.
inline bool OpenGameScene(benchmark::State& state, const EngineOptions& options,
                          const char* noDevice = "video device not available",
                          const char* noScene = "InitialiseGameScene failed") {
    if (!OpenEngine(options)) {
        state.SkipWithError(noDevice);
        return false;
    }
    if (!InitialiseGameScene()) {
        state.SkipWithError(noScene);
        CloseEngine(options.engineWiring);
        return false;
    }
    return true;
}

// CPU time of this thread, in ms: on a shared machine the wall time also counts the waits for
// other programs, the thread's own time does not (threads of the renderer, if any, aside).
inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Peak resident memory of the process so far, in MB.
inline double PeakResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// Which sample a percentile picks, of n sorted samples: the benches were calibrated each with
// its own rule, and their figures stay comparable with earlier runs.
enum class Rank {
    OfCount,        // floor(share * n), at most the last
    RoundedOfLast,  // round(share * (n - 1))
    FloorOfLast,    // floor(share * (n - 1))
};

inline double Percentile(std::vector<double> values, double share, Rank rank = Rank::OfCount) {
    if (values.empty()) {
        return 0.0;
    }
    const double last = static_cast<double>(values.size() - 1);
    size_t at = 0;
    switch (rank) {
        case Rank::OfCount:
            at = static_cast<size_t>(share * static_cast<double>(values.size()));
            break;
        case Rank::RoundedOfLast:
            at = static_cast<size_t>(share * last + 0.5);
            break;
        case Rank::FloorOfLast:
            at = static_cast<size_t>(share * last);
            break;
    }
    at = std::min(values.size() - 1, at);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// Frame times in wall and in this thread's processor time, in ms: Start and Stop around a
// frame's work, or Lap from one frame hook to the next.
class FrameTimes {
public:
    explicit FrameTimes(Rank rank = Rank::OfCount) : m_Rank(rank) {}

    void Clear() {
        m_Wall.clear();
        m_Cpu.clear();
    }
    void Start() {
        m_Start = Clock::now();
        m_CpuStart = ThreadCpuMs();
    }
    void Stop() {
        m_Wall.push_back(Ms(m_Start, Clock::now()));
        m_Cpu.push_back(ThreadCpuMs() - m_CpuStart);
    }
    // Ends the frame begun at the last lap, keeping its times when `keep`, and begins the next.
    void Lap(bool keep) {
        const Clock::time_point now = Clock::now();
        const double cpu = ThreadCpuMs();
        if (keep) {
            m_Wall.push_back(Ms(m_Start, now));
            m_Cpu.push_back(cpu - m_CpuStart);
        }
        m_Start = now;
        m_CpuStart = cpu;
    }

    const std::vector<double>& Wall() const { return m_Wall; }
    bool Empty() const { return m_Wall.empty(); }
    size_t Count() const { return m_Wall.size(); }
    double At(double share) const { return Percentile(m_Wall, share, m_Rank); }
    double CpuAt(double share) const { return Percentile(m_Cpu, share, m_Rank); }
    double Worst() const {
        return m_Wall.empty() ? 0.0 : *std::max_element(m_Wall.begin(), m_Wall.end());
    }

    // The counters every frame bench reports: median_ms, the tail percentile under its name
    // (p90_ms, p99_ms) and cpu_median_ms.
    void Report(benchmark::State& state, double tail, const char* tailName) const {
        state.counters["median_ms"] = At(0.5);
        state.counters[tailName] = At(tail);
        // The machine may be shared: the thread's own processor time shows the work itself.
        state.counters["cpu_median_ms"] = CpuAt(0.5);
    }

private:
    Rank m_Rank;
    std::vector<double> m_Wall;
    std::vector<double> m_Cpu;
    Clock::time_point m_Start = Clock::now();
    double m_CpuStart = ThreadCpuMs();
};

// Screenshots to compare the pictures before and after a change to the drawing: with
// GB_BENCH_SHOTS naming a folder, every `every`-th frame is saved there as <tag>_<frame>.png
// (requested before the frame's drawing, saved at its end). Saving costs time: measure in runs
// without it.
class Shots {
public:
    Shots(const char* tag, int32_t every) : m_Tag(tag), m_Every(every) {
        if (const char* dir = std::getenv("GB_BENCH_SHOTS"); dir != nullptr && *dir != '\0') {
            m_Folder = fs::absolute(dir);
            fs::create_directories(m_Folder);
        }
    }
    void Frame(int32_t frame) {
        if (m_Folder.empty() || m_Every <= 0 || frame % m_Every != 0) {
            return;
        }
        char name[96];
        std::snprintf(name, sizeof(name), "%s_%04d.png", m_Tag.c_str(), frame);
        g_VideoDevice.RequestScreenshot((m_Folder / name).c_str());
    }

private:
    std::string m_Tag;
    int32_t m_Every;
    fs::path m_Folder;
};

}  // namespace benchsupport

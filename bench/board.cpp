// The board's frame work during a number stop with every decoration on: the flickering numbers
// and timer bar, smoke from the chimney, lightning in a running storm, bats flying, and the
// points drums turning (the score changes every two seconds). 480 frames at 800x600 from the
// shipped archives, on Burning's software renderer (the target: median at most 10 ms, 99th
// percentile at most 20 ms), on OpenGL (Mesa llvmpipe without a GPU) and on the headless kind.
// Time is virtual, so pacing costs nothing: a frame's time is BeginFrame, the state's step and
// EndFrame (drawing, the animator, the display's update).
//
// Needs the built assets (make assets, or GB_GAME_DATA) and, for the window kinds, an X display:
// with DISPLAY unset the program starts its own Xvfb on a free display number.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/SceneEffects.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineWiring.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Input.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/SceneSetup.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kFrames = 480;
constexpr const char* kArchives[] = {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"};

// Starts Xvfb when there is no display, for the life of the program.
class OwnDisplay {
public:
    OwnDisplay() {
        if (std::getenv("DISPLAY") != nullptr) {
            return;
        }
        for (int n = 160; n < 200; ++n) {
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

private:
    pid_t m_Pid = -1;
};
OwnDisplay g_Display;

fs::path FindAssets() {
    if (const char* dir = std::getenv("GB_GAME_DATA"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path root = program.parent_path().parent_path();
    for (const fs::path& candidate :
         {program.parent_path() / "run", root / "build" / "run", root / "build-test" / "run"}) {
        if (fs::exists(candidate / "data2.dpk")) {
            return candidate;
        }
    }
    return {};
}

// A game folder of its own holding links to the built archives.
struct Folder {
    fs::path path;
    fs::path previous;
    bool ready = false;
    std::string error;

    Folder() {
        const fs::path assets = FindAssets();
        if (assets.empty()) {
            error = "no built assets (run make assets, or set GB_GAME_DATA)";
            return;
        }
        path = fs::temp_directory_path() / ("gb_bench_board." + std::to_string(getpid()));
        fs::create_directories(path);
        for (const char* name : kArchives) {
            fs::create_symlink(fs::absolute(assets / name), path / name);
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
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(
        values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

void BM_BoardDuringNumberStop(benchmark::State& state, int32_t kind) {
    Folder folder;
    if (!folder.ready) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(1);
    // A fast machine: the decorations run.
    g_Settings.Set("PlatformPerformanceLevel", "%d", 20);
    ForgetPlatformPerformanceLevel();
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(24);
    if (!g_VideoDevice.Create(kind, 800, 600, 32, false, 0, false, false, false)) {
        EngineClock::UseRealTime();
        state.SkipWithError("video device not available");
        return;
    }
    g_Audio.CreateLoopback(1);
    InstallEngineWiring(g_VideoDevice);
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    if (!InitialiseGameScene()) {
        state.SkipWithError("InitialiseGameScene failed");
    } else {
        g_VideoDevice.SetActiveLayer(0);
        const float camera[3] = {0.0f, 130.8f, -305.6f};
        const float target[3] = {0.0f, 0.0f, 0.0f};
        CSceneEffects::CameraMove move =
            g_SceneEffects.StartCameraMove(camera, target, 0.877f, 1.0f, 0.0f);
        g_SceneEffects.StopCameraMove(move, true);
        SPlayLoop loop;
        loop.stepTimer.Start(0.0f);
        SetupReset();
        NumberStopReset();
        SetupStep(loop);
        // A stop that outlasts the measurement, in a storm, with plenty of bats and smoke.
        loop.stopSeconds = 1000.0f;
        StartBoardStorm(1000.0f);
        BoardAmbience().batChance = 40;
        BoardAmbience().smokeChance = 20;
        std::vector<double> frames;
        std::vector<double> cpu;
        double worst = 0.0;
        for (auto _ : state) {
            frames.clear();
            cpu.clear();
            for (int32_t i = 0; i < kFrames; ++i) {
                if (i % 48 == 0) {
                    CurrentGame.Score += 1110;  // every drum of the row turns
                }
                const Clock::time_point start = Clock::now();
                const double cpuStart = ThreadCpuMs();
                g_VideoDevice.BeginFrame();
                NumberStopStep(loop);
                g_Input.ClearEvents();
                g_VideoDevice.EndFrame();
                g_Input.ClearEvents();
                frames.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                cpu.push_back(ThreadCpuMs() - cpuStart);
            }
            worst = std::max(worst, *std::max_element(frames.begin(), frames.end()));
        }
        state.counters["median_ms"] = Percentile(frames, 0.5);
        state.counters["p99_ms"] = Percentile(frames, 0.99);
        state.counters["worst_ms"] = worst;
        // The same frames in this thread's processor time: on a shared machine the wall time
        // also counts the waits for a processor.
        state.counters["cpu_median_ms"] = Percentile(cpu, 0.5);
        state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
        state.counters["nodes_drawn"] = g_VideoDevice.NodesDrawn();
    }
    ReleaseGameScene();
    RemoveEngineWiring();
    g_Audio.Close();
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    CEng::ClearQuitRequest();
    g_Settings.Set("PlatformPerformanceLevel", "%s", "");
    ForgetPlatformPerformanceLevel();
    EngineClock::UseRealTime();
}
BENCHMARK_CAPTURE(BM_BoardDuringNumberStop, software, CVideoDevice::kKindSoftware)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_BoardDuringNumberStop, opengl, CVideoDevice::kKindOpenGL)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_BoardDuringNumberStop, headless, CVideoDevice::kKindHeadless)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

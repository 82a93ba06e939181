// Frame work during PHANTOM'S PATH: the 30 cards on the bonus table from the shipped archives,
// through the three seconds face up, the flip of all thirty, and the walk with a pick every
// half second, game after game. One frame is the game's whole frame: begin, the state's step,
// the drawing and the end. Reports the median and the 90th percentile of the frame times
// (target: median at most 10 ms) and the median of the thread's CPU time per frame, on Burning's
// Video software renderer in a window, and on the headless software renderer the tests use.
//
// Needs an X display for the window: with DISPLAY unset the program starts its own Xvfb on a
// free display number and stops it at exit. The assets come from `make assets`: GB_GAME_DATA,
// else build/run or build-test/run beside this program's build folder.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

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
#include "engine/assets/MediaFactory.h"
#include "engine/assets/SceneEffects.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PhantomsPath.h"
#include "game/play/PlayStates.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTargetMedianMs = 10.0;
constexpr int32_t kFrames = 600;  // 25 seconds of play: five games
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
                const int null = open("/dev/null", 1);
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
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();  // <build>/bin
    const fs::path root = program.parent_path().parent_path();
    for (const fs::path& candidate :
         {program.parent_path() / "run", root / "build" / "run", root / "build-test" / "run"}) {
        if (fs::exists(candidate / "data2.dpk")) {
            return candidate;
        }
    }
    return {};
}

// A data folder of its own holding links to the built archives.
struct Folder {
    fs::path path;
    fs::path previous;
    bool ready = false;

    Folder() {
        const fs::path assets = FindAssets();
        if (assets.empty()) {
            return;
        }
        path = fs::temp_directory_path() / ("gb_bench_phantoms." + std::to_string(getpid()));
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

// CPU time of this thread, in ms: on a shared machine the wall time also counts the waits for
// other programs, the thread's own time does not (threads of the renderer, if any, aside).
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    const size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

void BM_PhantomsPathFrame(benchmark::State& state, int32_t kind) {
    Folder folder;
    if (!folder.ready) {
        state.SkipWithError("no built assets (run make assets, or set GB_GAME_DATA)");
        return;
    }
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(20261213);
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(24);
    if (!g_VideoDevice.Create(kind, 800, 600, 32, false, 0, false, false, false)) {
        EngineClock::UseRealTime();
        state.SkipWithError("video device not available");
        return;
    }
    g_Audio.CreateLoopback(1);
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    GetPlatformPerformanceLevel();
    if (!InitialiseGameScene()) {
        state.SkipWithError("InitialiseGameScene failed");
    } else {
        g_VideoDevice.SetActiveLayer(0);
        const SCameraPose view = BonusCameraPose(kBoardCameraPose);
        CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
            view.position.data(), view.target.data(), 0.877f, 0.1f, 0.0f);
        g_SceneEffects.StopCameraMove(move, true);
        std::vector<double> times;
        std::vector<double> cpuTimes;
        for (auto _ : state) {
            times.clear();
            cpuTimes.clear();
            SPlayLoop loop;
            loop.stepTimer.Start(0.0f);
            PhantomsPathReset();
            CurrentGame.Score = 1000;
            CurrentGame.State = PlayState::PhantomsPath;
            int32_t frame = 0;
            for (int32_t i = 0; i < kFrames; ++i) {
                const Clock::time_point start = Clock::now();
                const double cpuStart = ThreadCpuMs();
                g_VideoDevice.BeginFrame();
                // A pick every half second along the arrows: the walk lasts the whole game.
                const int32_t column = PhantomsPathColumn();
                if (column >= 0 && ++frame % 12 == 0) {
                    const PathTable& table = PhantomsPathTable();
                    const int32_t row =
                        column < kPathRewardColumn ? PathArrowRow(table, column) : 0;
                    PressPieceForPlayer(EBonusPieces::Cards, PathCardItem(column, row));
                }
                PhantomsPathStep(loop);
                g_Input.ClearEvents();
                g_VideoDevice.EndFrame();
                g_Input.ClearEvents();
                times.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                cpuTimes.push_back(ThreadCpuMs() - cpuStart);
                if (CurrentGame.State != PlayState::PhantomsPath) {
                    PhantomsPathReset();
                    CurrentGame.State = PlayState::PhantomsPath;
                }
            }
        }
        const double median = Percentile(times, 0.5);
        state.counters["median_ms"] = median;
        state.counters["p90_ms"] = Percentile(times, 0.9);
        state.counters["cpu_median_ms"] = Percentile(cpuTimes, 0.5);
        state.counters["within_target"] = median <= kTargetMedianMs ? 1 : 0;
    }
    ClearSimulatedPress();
    for (CNode2D* node : GameNodes2D) {
        delete node;
    }
    GameNodes2D.clear();
    ReleaseGameScene();
    g_Audio.Close();
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    EngineClock::UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(BM_PhantomsPathFrame, software, CVideoDevice::kKindSoftware)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PhantomsPathFrame, headless, CVideoDevice::kKindHeadless)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

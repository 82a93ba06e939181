// Frame work on the bonus table: the game's scene on Burning's Video (the software renderer) at
// 800x600, seen from the bonus camera, with the sixteen PAIRS discs laid out and all of them
// flipping (a flip of 0.25 s, one every six frames), the backdrop and the in-game display as
// the game runs them. Reports the median, 90th percentile and worst frame in ms; the budget is
// a median of 10 ms.
//
// Uses the built archives (make assets, or GB_GAME_DATA) when it finds them; without them the
// discs are plain cubes and the pictures are missing. Needs an X display: with DISPLAY unset the
// program starts its own Xvfb on a free display number and stops it at exit.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusTable.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 10.0;
constexpr int kFrames = 480;  // twenty seconds of play at 24 frames a second
constexpr int kFlipEvery = 6;
constexpr float kFieldOfView = 0.877f;
constexpr const char* kArchives[] = {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"};

// Starts Xvfb when there is no display, for the life of the program.
class OwnDisplay {
public:
    OwnDisplay() {
        if (std::getenv("DISPLAY") != nullptr) {
            return;
        }
        for (int n = 210; n < 260; ++n) {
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

// A scratch game folder (User.ini, output/) with links to the archives when there are any.
struct Folder {
    fs::path path;
    fs::path previous;
    bool assets = false;

    Folder() {
        path = fs::temp_directory_path() / ("gb_bench_bonus." + std::to_string(getpid()));
        fs::create_directories(path);
        const fs::path built = FindAssets();
        assets = !built.empty();
        for (const char* name : kArchives) {
            if (assets) {
                fs::create_symlink(fs::absolute(built / name), path / name);
            }
        }
        previous = fs::current_path();
        fs::current_path(path);
    }
    ~Folder() {
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void GiveStandIns() {
    for (int32_t i = 0; i < PieceCount(EBonusPieces::Discs); ++i) {
        CNode3D* node = g_MediaLibrary.FindNode3D(kBonusDiscsItem, i);
        if (node != nullptr && !node->HasSceneNode()) {
            const float edge[1] = {10.0f};
            node->Create(CNode3D::kKindCube, nullptr, edge, nullptr, nullptr);
        }
    }
}

void BM_PairsFrame(benchmark::State& state) {
    Folder folder;
    EngineClock::UseRealTime();
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(0);  // measure the work, not the pacing
    if (!g_VideoDevice.Create(CVideoDevice::kKindSoftware, 800, 600, 32, false, 0, false, false,
                              false)) {
        state.SkipWithError("software renderer not available");
        return;
    }
    g_Audio.CreateLoopback(1);
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    if (!InitialiseGameScene()) {
        state.SkipWithError("InitialiseGameScene failed");
        g_Audio.Close();
        g_VideoDevice.Close();
        return;
    }
    GiveStandIns();
    CommandGroup("2DBoard", EGroupCode::Show2D);
    g_VideoDevice.SetActiveLayer(0);
    const SCameraPose view = BonusCameraPose(kBoardCameraPose);
    CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
        view.position.data(), view.target.data(), kFieldOfView, 1.0f, 0.0f);
    g_SceneEffects.StopCameraMove(move, true);
    LayOutPieces(EBonusPieces::Discs, 0, BonusLayout(EBonusLayout::PairsGrid), 1.0f, true);
    for (int32_t i = 0; i < 16; ++i) {
        SetPiecePicture(EBonusPieces::Discs, i, kMonsterPictures[static_cast<size_t>(i / 2)]);
    }

    std::vector<double> frames;
    std::vector<double> cpu;
    for (auto _ : state) {
        frames.clear();
        cpu.clear();
        bool up = false;
        for (int f = 0; f < kFrames; ++f) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = ThreadCpuMs();
            g_VideoDevice.BeginFrame();
            if (f % kFlipEvery == 0) {
                for (int32_t i = 0; i < 16; ++i) {
                    FlipPiece(EBonusPieces::Discs, i, up);
                }
                up = !up;
            }
            g_VideoDevice.EndFrame();
            frames.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    if (frames.empty() || cpu.empty()) {
        state.SkipWithError("no frame ran");
        ReleaseGameScene();
        g_Audio.Close();
        g_VideoDevice.Close();
        return;
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    // The machine may be shared: the main thread's own processor time shows the work itself.
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    const double median = frames[frames.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["worst_ms"] = frames.back();
    state.counters["within_budget"] = median <= kBudgetMs ? 1 : 0;
    state.counters["shipped_assets"] = folder.assets ? 1 : 0;
    ReleaseGameScene();
    g_Audio.Close();
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
}

BENCHMARK(BM_PairsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

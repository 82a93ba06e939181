// The front end as a cabinet shows it between games: the television playing the attract video,
// the house lights and the PARTY sign, with the shipped assets at 800 x 600, for 240 frames.
// Reported: the median and the 90th percentile of one frame's work (target: median at most
// 10 ms, a quarter of the 41.7 ms frame at 24 frames a second). Frames are not paced, so a
// frame's time is its work.
//
// GB_BENCH_DRIVER picks the renderer: "software" (the default; Burning's Video, headless) or
// "opengl" (needs a display, e.g. Xvfb). The assets come from `make assets`: GB_GAME_DATA, else
// build/run or build-test/run beside this program's build folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/FrontEnd.h"
#include "game/flow/SceneSetup.h"

namespace {

constexpr int32_t kFrames = 240;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kArchives[] = {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"};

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

// Peak resident memory of the process so far, in MB.
double PeakResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A data folder of its own holding links to the built archives, as a cabinet's game folder.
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
        path = fs::temp_directory_path() / ("gb_bench_frontend." + std::to_string(getpid()));
        fs::create_directories(path);
        for (const char* name : kArchives) {
            fs::create_symlink(fs::absolute(assets / name), path / name);
        }
        fs::create_symlink(fs::absolute(assets / "Attract"), path / "Attract");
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

void BM_FrontEndFrames(benchmark::State& state) {
    Folder folder;
    if (!folder.ready) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    const char* driver = std::getenv("GB_BENCH_DRIVER");
    const bool opengl = driver != nullptr && std::string(driver) == "opengl";
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(1000);  // no pacing: a frame's time is its work
    if (!g_VideoDevice.Create(opengl ? CVideoDevice::kKindOpenGL : CVideoDevice::kKindHeadless, 800,
                              600, 32, false, 0, false, false, false)) {
        state.SkipWithError("the renderer did not open");
        return;
    }
    g_Audio.CreateLoopback(1);
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    GetPlatformPerformanceLevel();
    if (!InitialiseGameScene()) {
        state.SkipWithError("the scene set-up failed");
        return;
    }
    g_PlatformCommunicationProtocols.Connect(0);
    g_GameSettings.SetPriceOfPlay(0, 50);
    g_PlatformCommunicationProtocols.AddCredit(100);

    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        Clock::time_point last = Clock::now();
        int32_t count = 0;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            const Clock::time_point now = Clock::now();
            if (count++ > 0) {
                frames.push_back(Ms(last, now));
            }
            last = now;
            if (count > kFrames) {
                CEng::RequestQuit();
            }
        });
        RunFrontEnd();
        g_VideoDevice.RemoveFrameHook(hook);
        CEng::ClearQuitRequest();
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["peak_mb"] = PeakResidentMB();
    }
    g_PlatformCommunicationProtocols.Disconnect();
    RemoveNode3DFrameHooks(g_VideoDevice);
    ReleaseGameScene();
    g_Audio.Close();
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    CEng::ClearQuitRequest();
}
BENCHMARK(BM_FrontEndFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

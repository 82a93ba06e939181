// The prize round's shuffle on the software renderer (the headless kind: Burning's Video without
// a display) with the shipped assets: the work of each frame while the ten cards swap places,
// from one frame's start to the next in wall time, in virtual time so that no pacing sleeps.
// Target: median at most 10 ms. Reported as counters: the median, 90th percentile and worst
// frame in wall time, the median in the main thread's CPU time (what the frame costs when the
// machine is shared with other work), and the number of shuffle frames measured.
//
// The assets come from `make assets`: GB_GAME_DATA, else build/run or build-test/run beside this
// program's build folder.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Input.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/PrizeRound.h"

namespace {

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

// A data folder of its own holding links to the built archives, as a cabinet's game folder.
struct Folder {
    fs::path path;
    fs::path previous;
    bool ready = false;

    Folder() {
        const fs::path assets = FindAssets();
        if (assets.empty()) {
            return;
        }
        path = fs::temp_directory_path() / ("gb_bench_prize." + std::to_string(getpid()));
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

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
    return values[at];
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One game into its prize round, up to the offer; the shuffle's frame times are appended.
void PlayToTheOffer(std::vector<double>& shuffleFrames, std::vector<double>& shuffleCpu) {
    bool entered = false;
    bool clicked = false;
    Clock::time_point last = Clock::now();
    double lastCpu = ThreadCpuMs();
    bool lastWasShuffle = false;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        const Clock::time_point now = Clock::now();
        const double cpu = ThreadCpuMs();
        const bool shuffling =
            CurrentGame.State == PlayState::PrizeRound && PrizeRoundPhase() == EPrizeStep::Shuffle;
        if (lastWasShuffle) {
            shuffleFrames.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            shuffleCpu.push_back(cpu - lastCpu);
        }
        last = now;
        lastCpu = cpu;
        lastWasShuffle = shuffling;
        if (!entered && CurrentGame.State == PlayState::NumberStop) {
            CurrentGame.MonsterCollected.fill(1);
            CurrentGame.MonstersCollected = kMonsterCount;
            CurrentGame.PrizeRoundOffered = 1;
            SimulatePress("GVB-Ingame", 0);
            entered = true;
        } else if (CurrentGame.State == PlayState::PrizeRound) {
            if (PrizeRoundPhase() == EPrizeStep::Memorise && !clicked) {
                // Past the first two seconds of memorising, a click turns the cards.
                g_Input.OnMouse(CInput::MouseEvent::LeftPress, 400, 300);
            }
            if (PrizeRoundPhase() == EPrizeStep::Shuffle) {
                clicked = true;
            }
            if (PrizeRoundPhase() == EPrizeStep::TakeOrLeave) {
                CEng::RequestQuit();
            }
        }
    });
    PlayGame();
    g_VideoDevice.RemoveFrameHook(hook);
    ClearSimulatedPress();
    CEng::ClearQuitRequest();
}

void BM_PrizeShuffleFrame(benchmark::State& state) {
    Folder folder;
    if (!folder.ready) {
        state.SkipWithError("no built assets (run make assets, or set GB_GAME_DATA)");
        return;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(20261213);
    g_VideoDevice.SetLogicalSize(800, 600);
    g_VideoDevice.SetFrameRate(24);
    g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false, false, false);
    g_Audio.CreateLoopback(1);
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    GetPlatformPerformanceLevel();
    g_PlatformCommunicationProtocols.Connect(0);
    if (!InitialiseGameScene()) {
        state.SkipWithError("InitialiseGameScene failed");
        return;
    }
    std::vector<double> frames;
    std::vector<double> cpu;
    for (auto _ : state) {
        PlayToTheOffer(frames, cpu);
    }
    ReleaseGameScene();
    g_PlatformCommunicationProtocols.Disconnect();
    g_Audio.Close();
    g_VideoDevice.Close();
    EngineClock::UseRealTime();
    state.counters["median_ms"] = Percentile(frames, 0.5);
    state.counters["p90_ms"] = Percentile(frames, 0.9);
    state.counters["worst_ms"] =
        frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
    state.counters["cpu_median_ms"] = Percentile(cpu, 0.5);
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_PrizeShuffleFrame)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

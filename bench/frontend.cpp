// The front end as a cabinet shows it between games: the television playing the attract video,
// the house lights and the PARTY sign, with the shipped assets at 800 x 600, for 240 frames.
// Reported: the median and the 90th percentile of one frame's work (target: median at most
// 10 ms, a quarter of the 41.7 ms frame at 24 frames a second), and the median in this
// thread's processor time (on a shared machine the wall time also counts the waits for a
// processor). Frames are not paced, so a frame's time is its work.
//
// GB_BENCH_DRIVER picks the renderer: "software" (the default; Burning's Video, headless) or
// "opengl" (needs a display, e.g. Xvfb). The assets come from `make assets`: GB_GAME_DATA, else
// build/run or build-test/run beside this program's build folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "engine/services/GameSettings.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "game/flow/FrontEnd.h"

namespace {

using namespace benchsupport;

constexpr int32_t kFrames = 240;

void BM_FrontEndFrames(benchmark::State& state) {
    // As a cabinet's game folder, with the attract videos.
    Shots shots("frontend", 20);
    Folder folder("frontend", {"Attract"});
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    const char* driver = std::getenv("GB_BENCH_DRIVER");
    const bool opengl = driver != nullptr && std::string(driver) == "opengl";
    EngineOptions options;
    options.kind = opengl ? CVideoDevice::kKindOpenGL : CVideoDevice::kKindHeadless;
    options.frameRate = 1000;  // no pacing: a frame's time is its work
    options.frameHooks = true;
    options.measureMachine = true;
    if (!OpenGameScene(state, options, "the renderer did not open", "the scene set-up failed")) {
        return;
    }
    g_PlatformCommunicationProtocols.Connect(0);
    g_GameSettings.SetPriceOfPlay(0, 50);
    g_PlatformCommunicationProtocols.AddCredit(100);

    FrameTimes frames;
    for (auto _ : state) {
        frames.Clear();
        frames.Lap(false);
        int32_t count = 0;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            frames.Lap(count > 0);
            shots.Frame(count++);
            if (count > kFrames) {
                CEng::RequestQuit();
            }
        });
        RunFrontEnd();
        g_VideoDevice.RemoveFrameHook(hook);
        CEng::ClearQuitRequest();
    }
    if (!frames.Empty()) {
        frames.Report(state, 0.9, "p90_ms");
        state.counters["frames"] = static_cast<double>(frames.Count());
        state.counters["peak_mb"] = PeakResidentMB();
    }
    g_PlatformCommunicationProtocols.Disconnect();
    RemoveNode3DFrameHooks(g_VideoDevice);
    CloseEngine();
}
BENCHMARK(BM_FrontEndFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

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

#include <cstdlib>

#include "BenchSupport.h"
#include "engine/core/EngineClock.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Input.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/PrizeRound.h"

namespace {

using namespace benchsupport;

// One game into its prize round, up to the offer; the shuffle's frame times are appended.
void PlayToTheOffer(FrameTimes& shuffleFrames, Shots& shots) {
    bool entered = false;
    bool clicked = false;
    shuffleFrames.Lap(false);
    bool lastWasShuffle = false;
    int32_t frame = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        shuffleFrames.Lap(lastWasShuffle);
        if (lastWasShuffle) {
            shots.Frame(frame++);
        }
        lastWasShuffle =
            CurrentGame.State == PlayState::PrizeRound && PrizeRoundPhase() == EPrizeStep::Shuffle;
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
    Shots shots("prize", 4);
    Folder folder("prize");
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(20261213);
    EngineOptions options;
    options.logicalWidth = 800;
    options.logicalHeight = 600;
    options.frameHooks = true;
    options.measureMachine = true;
    if (!OpenEngine(options)) {
        EngineClock::UseRealTime();
        state.SkipWithError("video device not available");
        return;
    }
    g_PlatformCommunicationProtocols.Connect(0);
    if (!InitialiseGameScene()) {
        state.SkipWithError("InitialiseGameScene failed");
        g_PlatformCommunicationProtocols.Disconnect();
        CloseEngine();
        EngineClock::UseRealTime();
        return;
    }
    FrameTimes frames;
    for (auto _ : state) {
        PlayToTheOffer(frames, shots);
    }
    g_PlatformCommunicationProtocols.Disconnect();
    CloseEngine();
    EngineClock::UseRealTime();
    frames.Report(state, 0.9, "p90_ms");
    state.counters["worst_ms"] = frames.Worst();
    state.counters["frames"] = static_cast<double>(frames.Count());
}
BENCHMARK(BM_PrizeShuffleFrame)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

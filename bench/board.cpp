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

#include <algorithm>
#include <vector>

#include "BenchSupport.h"
#include "engine/assets/SceneEffects.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Input.h"
#include "game/flow/BoardDisplay.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

namespace {

using namespace benchsupport;

constexpr int32_t kFrames = 480;

OwnDisplay g_Display(160, 200);

void BM_BoardDuringNumberStop(benchmark::State& state, int32_t kind) {
    Shots shots(kind == CVideoDevice::kKindOpenGL     ? "board_opengl"
                : kind == CVideoDevice::kKindSoftware ? "board_software"
                                                      : "board_headless",
                40);
    Folder folder("board");
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(1);
    // A fast machine: the decorations run.
    g_Settings.Set("PlatformPerformanceLevel", "%d", 20);
    ForgetPlatformPerformanceLevel();
    EngineOptions options;
    options.kind = kind;
    options.engineWiring = true;
    if (OpenGameScene(state, options)) {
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
        FrameTimes frames(Rank::RoundedOfLast);
        for (auto _ : state) {
            frames.Clear();
            for (int32_t i = 0; i < kFrames; ++i) {
                if (i % 48 == 0) {
                    CurrentGame.Score += 1110;  // every drum of the row turns
                }
                shots.Frame(i);
                frames.Start();
                g_VideoDevice.BeginFrame();
                NumberStopStep(loop);
                g_Input.ClearEvents();
                g_VideoDevice.EndFrame();
                g_Input.ClearEvents();
                frames.Stop();
            }
        }
        frames.Report(state, 0.99, "p99_ms");
        state.counters["worst_ms"] = frames.Worst();
        // The same frames in this thread's processor time: on a shared machine the wall time
        // also counts the waits for a processor.
        state.counters["cpu_p99_ms"] = frames.CpuAt(0.99);
        state.counters["nodes_drawn"] = g_VideoDevice.NodesDrawn();
        CloseEngine(true);
    }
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

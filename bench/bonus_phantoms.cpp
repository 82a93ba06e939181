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

#include "BenchSupport.h"
#include "engine/assets/SceneEffects.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PhantomsPath.h"
#include "game/play/PlayStates.h"

namespace {

using namespace benchsupport;

constexpr double kTargetMedianMs = 10.0;
constexpr int32_t kFrames = 600;  // 25 seconds of play: five games

OwnDisplay g_Display(160, 200);

void BM_PhantomsPathFrame(benchmark::State& state, int32_t kind) {
    Folder folder("phantoms");
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(20261213);
    EngineOptions options;
    options.kind = kind;
    options.frameHooks = true;
    options.measureMachine = true;
    if (OpenGameScene(state, options)) {
        g_VideoDevice.SetActiveLayer(0);
        const SCameraPose view = BonusCameraPose(kBoardCameraPose);
        CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
            view.position.data(), view.target.data(), 0.877f, 0.1f, 0.0f);
        g_SceneEffects.StopCameraMove(move, true);
        FrameTimes times(Rank::FloorOfLast);
        for (auto _ : state) {
            times.Clear();
            SPlayLoop loop;
            loop.stepTimer.Start(0.0f);
            PhantomsPathReset();
            CurrentGame.Score = 1000;
            CurrentGame.State = PlayState::PhantomsPath;
            int32_t frame = 0;
            for (int32_t i = 0; i < kFrames; ++i) {
                times.Start();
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
                times.Stop();
                if (CurrentGame.State != PlayState::PhantomsPath) {
                    PhantomsPathReset();
                    CurrentGame.State = PlayState::PhantomsPath;
                }
            }
        }
        times.Report(state, 0.9, "p90_ms");
        state.counters["within_target"] = times.At(0.5) <= kTargetMedianMs ? 1 : 0;
        ClearSimulatedPress();
        for (CNode2D* node : GameNodes2D) {
            delete node;
        }
        GameNodes2D.clear();
        CloseEngine();
    }
    EngineClock::UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(BM_PhantomsPathFrame, software, CVideoDevice::kKindSoftware)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PhantomsPathFrame, headless, CVideoDevice::kKindHeadless)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

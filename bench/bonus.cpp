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

#include "BenchSupport.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Node3D.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusTable.h"

namespace {

using namespace benchsupport;

constexpr double kBudgetMs = 10.0;
constexpr int kFrames = 480;  // twenty seconds of play at 24 frames a second
constexpr int kFlipEvery = 6;
constexpr float kFieldOfView = 0.877f;

OwnDisplay g_Display(210, 260);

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
    // Without the archives the discs are plain cubes: the folder is made all the same.
    Shots shots("pairs", 24);
    Folder folder("bonus", {}, true);
    EngineClock::UseRealTime();
    EngineOptions options;
    options.kind = CVideoDevice::kKindSoftware;
    options.frameRate = 0;  // measure the work, not the pacing
    options.frameHooks = true;
    if (!OpenGameScene(state, options, "software renderer not available")) {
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

    FrameTimes frames;
    for (auto _ : state) {
        frames.Clear();
        bool up = false;
        for (int f = 0; f < kFrames; ++f) {
            shots.Frame(f);
            frames.Start();
            g_VideoDevice.BeginFrame();
            if (f % kFlipEvery == 0) {
                for (int32_t i = 0; i < 16; ++i) {
                    FlipPiece(EBonusPieces::Discs, i, up);
                }
                up = !up;
            }
            g_VideoDevice.EndFrame();
            frames.Stop();
        }
    }
    if (frames.Empty()) {
        state.SkipWithError("no frame ran");
        CloseEngine();
        return;
    }
    frames.Report(state, 0.9, "p90_ms");
    state.counters["worst_ms"] = frames.Worst();
    state.counters["within_budget"] = frames.At(0.5) <= kBudgetMs ? 1 : 0;
    state.counters["shipped_assets"] = folder.assets ? 1 : 0;
    CloseEngine();
}

BENCHMARK(BM_PairsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

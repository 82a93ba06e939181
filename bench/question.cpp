// Setting up one question's slab on the software renderer (headless Burning's Video): the
// segment's picture, the question panel (and the fourth answer's bar) and every text laid out and
// drawn, then shown on the slab model. Target: at most 15 ms, median over 200 questions of the
// shipped set. Reported as the counters median_ms and worst_ms.
//
// The assets come from `make assets`: GB_GAME_DATA, else build/run or build-test/run beside this
// program's build folder.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "game/flow/MediaItems.h"
#include "game/play/BoardTables.h"
#include "game/play/CurrentGame.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRound.h"

namespace {

using namespace benchsupport;

constexpr int kQuestions = 200;

void BM_QuestionSlabSetUp(benchmark::State& state) {
    Folder folder("question", {}, false, {"data2.dpk", "data1.dpk"});
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    EngineClock::UseVirtualTime();
    if (!OpenGameScene(state, EngineOptions{}, "video device not available",
                       "the scene set-up failed")) {
        EngineClock::UseRealTime();
        return;
    }
    QuestionBank& bank = GameQuestionBank();
    CNode2D* texture = FindNode2D("QuestionSegmentTexture", 0);
    CNode3D* slab = FindNode3D("QuestionSegment", 0);
    const SRect size = {0, 0, kSlabPictureSize, kSlabPictureSize};
    if (texture == nullptr || !texture->Load(nullptr, nullptr, &size)) {
        state.SkipWithError("no slab picture");
        CloseEngine();
        EngineClock::UseRealTime();
        return;
    }
    std::vector<int32_t> questionSegments;
    for (int32_t i = 0; i < kSegmentCount; ++i) {
        if (BoardSegments[static_cast<size_t>(i)].type == kSegmentQuestion) {
            questionSegments.push_back(i);
        }
    }
    FrameTimes times;
    int32_t group = 0;
    int32_t entry = 0;
    for (auto _ : state) {
        // The next question of the set, on the next question segment.
        while (entry >= bank.GroupQuestionCount(group)) {
            entry = 0;
            group = (group + 1) % bank.GroupCount();
        }
        bank.SelectAt(group, entry++);
        CurrentGame.Position = questionSegments[times.Count() % questionSegments.size()];
        CurrentGame.QuestionText = bank.Field(0);
        CurrentGame.AnswerCount = bank.FieldCount() >= 5 && times.Count() % 4 != 0 ? 4 : 3;
        for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
            CurrentGame.AnswerTexts[static_cast<size_t>(k)] = bank.Field(k + 1);
        }
        times.Start();
        DrawQuestionSlab(texture);
        if (slab != nullptr) {
            slab->SetTextureFromNode(*texture);
        }
        times.Stop();
    }
    state.counters["median_ms"] = times.At(0.5);
    state.counters["worst_ms"] = times.Worst();
    CloseEngine();
    EngineClock::UseRealTime();
}
BENCHMARK(BM_QuestionSlabSetUp)->Unit(benchmark::kMillisecond)->Iterations(kQuestions);

}  // namespace

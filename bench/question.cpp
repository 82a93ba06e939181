// Setting up one question's slab on the software renderer (headless Burning's Video): the
// segment's picture, the question panel (and the fourth answer's bar) and every text laid out and
// drawn, then shown on the slab model. Target: at most 15 ms, median over 200 questions of the
// shipped set. Reported as the counters median_ms and worst_ms.
//
// The assets come from `make assets`: GB_GAME_DATA, else build/run or build-test/run beside this
// program's build folder.
#include <benchmark/benchmark.h>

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
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/play/BoardTables.h"
#include "game/play/CurrentGame.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRound.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kArchives[] = {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"};
constexpr int kQuestions = 200;

fs::path FindAssets() {
    if (const char* dir = std::getenv("GB_GAME_DATA"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path root = program.parent_path().parent_path();
    for (const fs::path& candidate :
         {program.parent_path() / "run", root / "build" / "run", root / "build-test" / "run"}) {
        if (fs::exists(candidate / "data2.dpk") && fs::exists(candidate / "data1.dpk")) {
            return candidate;
        }
    }
    return {};
}

// A data folder of its own with links to the built archives (those that exist).
struct Folder {
    fs::path path;
    fs::path previous;
    bool ready = false;

    Folder() {
        const fs::path assets = FindAssets();
        if (assets.empty()) {
            return;
        }
        path = fs::temp_directory_path() / ("gb_bench_question." + std::to_string(getpid()));
        fs::create_directories(path);
        for (const char* name : kArchives) {
            if (fs::exists(assets / name)) {
                fs::create_symlink(fs::absolute(assets / name), path / name);
            }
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

void BM_QuestionSlabSetUp(benchmark::State& state) {
    Folder folder;
    if (!folder.ready) {
        state.SkipWithError("no built assets (run make assets, or set GB_GAME_DATA)");
        return;
    }
    EngineClock::UseVirtualTime();
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(24);
    g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false, false, false);
    g_Audio.CreateLoopback(1);
    InstallMediaFactory();
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    if (!InitialiseGameScene()) {
        state.SkipWithError("the scene set-up failed");
        return;
    }
    QuestionBank& bank = GameQuestionBank();
    CNode2D* texture = FindNode2D("QuestionSegmentTexture", 0);
    CNode3D* slab = FindNode3D("QuestionSegment", 0);
    const SRect size = {0, 0, kSlabPictureSize, kSlabPictureSize};
    if (texture == nullptr || !texture->Load(nullptr, nullptr, &size)) {
        state.SkipWithError("no slab picture");
        return;
    }
    std::vector<int32_t> questionSegments;
    for (int32_t i = 0; i < kSegmentCount; ++i) {
        if (BoardSegments[static_cast<size_t>(i)].type == kSegmentQuestion) {
            questionSegments.push_back(i);
        }
    }
    std::vector<double> times;
    int32_t group = 0;
    int32_t entry = 0;
    for (auto _ : state) {
        // The next question of the set, on the next question segment.
        while (entry >= bank.GroupQuestionCount(group)) {
            entry = 0;
            group = (group + 1) % bank.GroupCount();
        }
        bank.SelectAt(group, entry++);
        CurrentGame.Position = questionSegments[times.size() % questionSegments.size()];
        CurrentGame.QuestionText = bank.Field(0);
        CurrentGame.AnswerCount = bank.FieldCount() >= 5 && times.size() % 4 != 0 ? 4 : 3;
        for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
            CurrentGame.AnswerTexts[static_cast<size_t>(k)] = bank.Field(k + 1);
        }
        const Clock::time_point start = Clock::now();
        DrawQuestionSlab(texture);
        if (slab != nullptr) {
            slab->SetTextureFromNode(*texture);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    ReleaseGameScene();
    g_Audio.Close();
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    EngineClock::UseRealTime();
}
BENCHMARK(BM_QuestionSlabSetUp)->Unit(benchmark::kMillisecond)->Iterations(kQuestions);

}  // namespace

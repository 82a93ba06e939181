// The game's scene set-up from the shipped, encrypted archives on the headless renderer: the
// whole InitialiseGameScene (target at most 1.5 s, aimed at 0.75 s) with its own split into media
// library, fonts and question database, and, measured apart, how the media library's share
// divides between archive reading, picture decoding and texture upload. Peak resident memory
// after the set-up (target at most 300 MB) is reported as a counter.
//
// The assets come from `make assets`: GB_GAME_DATA, else build/run or build-test/run beside this
// program's build folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

using namespace benchsupport;

// The game measures the machine while it creates its environment, before the set-up.
EngineOptions SceneEngine() {
    EngineOptions options;
    options.measureMachine = true;
    return options;
}

// The whole set-up, each time on a freshly opened device (so no texture is cached from an
// earlier round). The first round also pays the archives' key derivations, as a game start does.
void BM_InitialiseGameScene(benchmark::State& state) {
    Folder folder("scene");
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    EngineClock::UseVirtualTime();
    SSceneSetupTimes sum;
    double first = 0.0;
    double worst = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenEngine(SceneEngine());
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const bool built = InitialiseGameScene();
        const double elapsed = Ms(start, Clock::now());
        state.PauseTiming();
        if (!built) {
            CloseEngine();
            state.SkipWithError("InitialiseGameScene failed");
            break;
        }
        const SSceneSetupTimes& t = LastSceneSetupTimes();
        sum.loadingScreen += t.loadingScreen;
        sum.mediaLibrary += t.mediaLibrary;
        sum.fonts += t.fonts;
        sum.questionDatabase += t.questionDatabase;
        sum.rest += t.rest;
        sum.total += t.total;
        first = rounds == 0 ? elapsed : first;
        worst = std::max(worst, elapsed);
        ++rounds;
        state.counters["peak_rss_MB"] = PeakResidentMB();
        CloseEngine();
        state.ResumeTiming();
    }
    EngineClock::UseRealTime();
    if (rounds == 0) {
        return;
    }
    const double n = rounds;
    state.counters["first_ms"] = first;
    state.counters["worst_ms"] = worst;
    state.counters["total_ms"] = sum.total / n;
    state.counters["loading_ms"] = sum.loadingScreen / n;
    state.counters["media_ms"] = sum.mediaLibrary / n;
    state.counters["fonts_ms"] = sum.fonts / n;
    state.counters["questions_ms"] = sum.questionDatabase / n;
    state.counters["rest_ms"] = sum.rest / n;
}
BENCHMARK(BM_InitialiseGameScene)->Unit(benchmark::kMillisecond)->Iterations(5);

// The media library's work taken apart: every member of the picture, model and sound archives
// read out, every picture decoded, every decoded picture made a texture.
void BM_MediaLibrarySplit(benchmark::State& state) {
    Folder folder("scene");
    if (!folder.ready) {
        state.SkipWithError(kNoAssets);
        return;
    }
    EngineClock::UseVirtualTime();
    OpenEngine(SceneEngine());
    const std::string password = GetGameArchivePassword();
    double readMs = 0.0;
    double decodeMs = 0.0;
    double uploadMs = 0.0;
    double megabytes = 0.0;
    int pictures = 0;
    for (auto _ : state) {
        readMs = decodeMs = uploadMs = megabytes = 0.0;
        pictures = 0;
        for (const char* archive : {"data2.dpk", "data3.dpk"}) {
            std::vector<ArchiveEntryInfo> entries;
            ListArchiveMembers(archive, password.c_str(), entries);
            for (const ArchiveEntryInfo& entry : entries) {
                if (entry.directory) {
                    continue;
                }
                std::vector<uint8_t> bytes;
                Clock::time_point mark = Clock::now();
                ExtractArchiveMember(archive, entry.name.c_str(), password.c_str(),
                                     kLoaderCommentBufferSize, bytes);
                readMs += Ms(mark, Clock::now());
                megabytes += static_cast<double>(bytes.size()) / 1e6;
                const fs::path name(entry.name);
                const std::string ext = name.extension().string();
                if (ext != ".tga" && ext != ".png" && ext != ".jpg" && ext != ".TGA") {
                    continue;
                }
                irr::io::IReadFile* file = RendererDevice()->getFileSystem()->createMemoryReadFile(
                    bytes.data(), static_cast<irr::s32>(bytes.size()), entry.name.c_str(), false);
                mark = Clock::now();
                irr::video::IImage* image = RendererDriver()->createImageFromFile(file);
                decodeMs += Ms(mark, Clock::now());
                file->drop();
                if (image == nullptr) {
                    continue;
                }
                mark = Clock::now();
                irr::video::ITexture* texture =
                    RendererDriver()->addTexture(("bench/" + entry.name).c_str(), image);
                uploadMs += Ms(mark, Clock::now());
                image->drop();
                if (texture != nullptr) {
                    RendererDriver()->removeTexture(texture);
                }
                ++pictures;
            }
        }
    }
    CloseEngine();
    EngineClock::UseRealTime();
    state.counters["archive_read_ms"] = readMs;
    state.counters["archive_MB"] = megabytes;
    state.counters["decode_ms"] = decodeMs;
    state.counters["upload_ms"] = uploadMs;
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_MediaLibrarySplit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

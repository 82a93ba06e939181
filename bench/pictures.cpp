// Picture loading: a scene's worth of 2D pictures (backgrounds, sprites, icons, a texture-pack
// sheet) decoded into renderer textures on the headless (software) renderer, as the media
// library does at start-up. Each iteration starts with an empty texture cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

struct PictureSet {
    const char* prefix;
    int count;
    uint32_t width;
    uint32_t height;
    const char* extension;
};

// Roughly the mix of the game's asset table.
constexpr PictureSet kSets[] = {
    {"background", 8, 800, 600, "png"},
    {"sprite", 60, 200, 160, "tga"},
    {"icon", 120, 48, 48, "png"},
    {"sheet", 2, 1024, 1024, "png"},
};

// The pictures, written once per process into a scratch folder (removed at exit).
struct Fixture {
    std::string folder;
    std::vector<std::string> paths;

    ~Fixture() {
        std::error_code ignored;
        if (!folder.empty()) {
            std::filesystem::remove_all(folder, ignored);
        }
    }

    void Build(irr::video::IVideoDriver* driver) {
        if (!paths.empty()) {
            return;
        }
        folder = (std::filesystem::temp_directory_path() /
                  ("gb-bench-pictures-" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        uint32_t seed = 1;
        for (const PictureSet& set : kSets) {
            for (int i = 0; i < set.count; ++i) {
                irr::video::IImage* image =
                    driver->createImage(irr::video::ECF_A8R8G8B8, {set.width, set.height});
                for (uint32_t y = 0; y < set.height; ++y) {
                    for (uint32_t x = 0; x < set.width; ++x) {
                        seed = seed * 1664525u + 1013904223u;
                        // Smooth shapes with a little noise: compresses like painted art.
                        const uint32_t r = (x * 255 / set.width) ^ (seed >> 29);
                        const uint32_t g = (y * 255 / set.height);
                        const uint32_t b = ((x + y + static_cast<uint32_t>(i) * 7) & 0xFF);
                        const uint32_t a = (x < 4 || y < 4) ? 0 : 255;
                        image->setPixel(x, y, irr::video::SColor(a, r & 0xFF, g, b));
                    }
                }
                const std::string path =
                    folder + "/" + set.prefix + std::to_string(i) + "." + set.extension;
                driver->writeImageToFile(image, path.c_str());
                image->drop();
                paths.push_back(path);
            }
        }
    }
} g_Fixture;

void BM_LoadScenePictures(benchmark::State& state) {
    if (!g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false, false,
                              false)) {
        state.SkipWithError("headless video device not available");
        return;
    }
    irr::video::IVideoDriver* driver = RendererDriver();
    g_Fixture.Build(driver);
    for (auto _ : state) {
        for (const std::string& path : g_Fixture.paths) {
            CNode2D node;
            if (!node.Load(path.c_str())) {
                state.SkipWithError("a picture did not load");
                break;
            }
            benchmark::DoNotOptimize(node.imageWidth);
        }
        state.PauseTiming();
        driver->removeAllTextures();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(g_Fixture.paths.size()));
    g_VideoDevice.Close();
}
BENCHMARK(BM_LoadScenePictures)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

// Frame drawing cost: 60 textured, lit models and 40 rotated, tinted 2D nodes at 800x600, on
// OpenGL (Mesa llvmpipe without a GPU) and on Burning's Video. The budget is a quarter of the
// 41.7 ms a frame has at 24 frames per second.
//
// Needs an X display: with DISPLAY unset the program starts its own Xvfb on a free display
// number and stops it at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// 1000 / 24 = 41.67 ms per frame; a quarter of it is about 10.42 ms, the limit within_budget tests
// frame_ms against.
constexpr double kBudgetMs = 1000.0 / 24.0 / 4.0;

// A namespace-scope object, so it is constructed before any benchmark runs and destroyed when the
// program exits.
benchsupport::OwnDisplay g_Display(150, 200);

// A 64x64 checker picture written once for the 2D nodes.
std::string Picture() {
    // A fixed name in the temporary folder, rewritten on every call; BM_Frame deletes it when it
    // ends.
    const std::string path =
        (std::filesystem::temp_directory_path() / "gb_bench_sprite.tga").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 0x28};
    std::fwrite(header, 1, sizeof(header), file);
    // Four bytes per pixel in cells of 8 × 8: x = 8, y = 0 gives (1 + 0) % 2 = 1 and value 255, x
    // = 0 gives 96; the first four columns get alpha 0.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const unsigned char v = ((x / 8 + y / 8) % 2) != 0 ? 255 : 96;
            const unsigned char pixel[4] = {v, v, v, static_cast<unsigned char>(x < 4 ? 0 : 255)};
            std::fwrite(pixel, 1, 4, file);
        }
    }
    std::fclose(file);
    return path;
}

void BM_Frame(benchmark::State& state, int32_t kind) {
    g_VideoDevice.SetFrameRate(0);  // measure drawing, not pacing
    // On failure the message names the display in use, since the usual cause is a missing or
    // unusable X server.
    if (!g_VideoDevice.Create(kind, 800, 600, 32, false, 0, false, false, false)) {
        const std::string why =
            std::string("video device not available on display ") +
            (std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "none");
        state.SkipWithError(why.c_str());
        return;
    }
    irr::video::IVideoDriver* driver = RendererDriver();
    irr::scene::ISceneManager* scene = RendererScene();
    // The models' texture is built in memory, a two-colour checker of 8-pixel squares, independent
    // of the file made for the 2D nodes.
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, {64, 64});
    for (irr::u32 y = 0; y < 64; ++y) {
        for (irr::u32 x = 0; x < 64; ++x) {
            image->setPixel(x, y,
                            ((x / 8 + y / 8) % 2) != 0 ? irr::video::SColor(255, 200, 60, 40)
                                                       : irr::video::SColor(255, 240, 220, 90));
        }
    }
    irr::video::ITexture* texture = driver->addTexture("bench-model", image);
    // The texture holds its own pixels once added, so the image's reference is released at once.
    image->drop();
    scene->addLightSceneNode(nullptr, irr::core::vector3df(0, 50, -20),
                             irr::video::SColorf(1.0f, 1.0f, 1.0f), 400.0f);
    scene->setAmbientLight(irr::video::SColorf(0.3f, 0.3f, 0.3f));
    std::vector<irr::scene::ISceneNode*> models;
    // A grid of 10 columns by 6 rows: x = (i % 10) × 14 - 63 spans -63 to 63, y = (i / 10) × 14 -
    // 35 spans -35 to 35, all at depth 120; i = 23 sits at (-21, -7).
    for (int i = 0; i < 60; ++i) {
        irr::scene::ISceneNode* cube = scene->addCubeSceneNode(
            8.0f, nullptr, -1,
            irr::core::vector3df(static_cast<float>(i % 10) * 14.0f - 63.0f,
                                 static_cast<float>(i / 10) * 14.0f - 35.0f, 120.0f));
        cube->setMaterialTexture(0, texture);
        cube->setMaterialFlag(irr::video::EMF_LIGHTING, true);
        models.push_back(cube);
    }
    const std::string picture = Picture();
    std::vector<std::unique_ptr<CNode2D>> sprites;
    // Eight per row over five rows: x runs 40 to 740 in steps of 100 and y 60 to 500 in steps of
    // 110, inside 800 × 600.
    for (int i = 0; i < 40; ++i) {
        auto node = std::make_unique<CNode2D>();
        node->Load(picture.c_str());
        node->x = static_cast<float>(40 + (i % 8) * 100);
        node->y = static_cast<float>(60 + (i / 8) * 110);
        // Opaque alpha, red from (i × 97) % 256, green 0x80, blue 0xFF; i = 3 gives 291 % 256 =
        // 35, so 0xFF2380FF.
        node->colour = 0xFF000000u | (static_cast<uint32_t>(i * 97 % 256) << 16) | 0x80FF;
        node->opacity = 0.75f;
        // Put on layer 0, the layer made active below, so they are drawn with the models each
        // frame.
        node->AddToLayers(0);
        sprites.push_back(std::move(node));
    }
    g_VideoDevice.SetActiveLayer(0);
    // The angle grows by 3 each frame, so models and nodes change every frame rather than
    // repeating the same image.
    float turn = 0.0f;
    // Timed with this program's own clock over the whole loop, so frame_ms is the mean wall time
    // of one frame including BeginFrame and EndFrame.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        turn += 3.0f;
        for (irr::scene::ISceneNode* model : models) {
            model->setRotation(irr::core::vector3df(turn, turn * 0.7f, 0));
        }
        for (auto& node : sprites) {
            node->angle = turn;
        }
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // max with 1 avoids dividing by zero if the loop ran no iterations.
    const double frameMs =
        elapsedMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["frame_ms"] = frameMs;
    state.counters["within_budget"] = frameMs <= kBudgetMs ? 1 : 0;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["drawn_2d"] = g_VideoDevice.NodesDrawn();
    // The nodes are destroyed while the device is still open, before Close.
    sprites.clear();
    g_VideoDevice.Close();
    std::remove(picture.c_str());
}

// Registered once per renderer kind; UseRealTime makes wall time decide the iteration count, and
// MinTime keeps each at least three seconds.
BENCHMARK_CAPTURE(BM_Frame, opengl, CVideoDevice::kKindOpenGL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Frame, software, CVideoDevice::kKindSoftware)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

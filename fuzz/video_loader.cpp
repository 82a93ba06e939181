// libFuzzer target: MPEG videos (elementary and program streams, from disk and from memory)
// and AVI files through the video player, stepped through their first frames.
#include <cstdint>

#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/core/EngineClock.h"
#include "fuzz/FuzzFiles.h"

namespace {
CAudio* g_Device = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EngineClock::UseVirtualTime();
    g_Device = new CAudio();
    g_Device->CreateLoopback(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // Bit 0: memory mode; bits 1-2: the ending.
    static const char* const kEndings[] = {".m2v", ".mpg", ".m1v", ".avi"};
    const bool memory = (data[0] & 1) != 0;
    const fuzzfiles::InputFile input("video", kEndings[(data[0] >> 1) & 3], data + 1, size - 1);
    CVideoPlayer player(*g_Device);
    if (player.Open(input.Path(), memory)) {
        player.loop = (data[0] & 8) != 0;
        for (int i = 0; i < 8 && !player.ended; ++i) {
            if (player.Update()) {
                const uint8_t* pixels = player.GetFramePixels();
                const size_t bytes = static_cast<size_t>(player.GetFramePitch()) *
                                     static_cast<size_t>(player.height);
                // The whole frame the player reports must be readable.
                if (pixels != nullptr && bytes > 0) {
                    volatile uint8_t sink = pixels[0];
                    sink = pixels[bytes - 1];
                    (void)sink;
                }
            }
        }
    }
    return 0;
}

// libFuzzer target: WAV and MP3 sounds through the sound loader on a silent loopback output,
// played for a moment.
#include <cstdint>

#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "fuzz/FuzzFiles.h"

namespace {
CAudio* g_Device = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Device = new CAudio();
    g_Device->CreateLoopback(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const fuzzfiles::InputFile input("sound", (data[0] & 1) != 0 ? ".mp3" : ".wav", data + 1,
                                     size - 1);
    CSound sound(*g_Device);
    if (sound.Load(input.Path())) {
        sound.Play();
        g_Device->Render(441);
        sound.Stop();
    }
    return 0;
}

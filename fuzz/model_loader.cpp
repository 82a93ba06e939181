// libFuzzer target: DirectX models through the 3D node loader, behind the model checks (and the
// picture checks for the textures a model names).
#include <cstdint>

#include "engine/core/EngineClock.h"
#include "engine/video/ImageChecks.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EngineClock::UseVirtualTime();
    g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false, false, false);
    SetTextureSideLimit(1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFile input("model", ".x", data, size);
    {
        CNode3D model;
        model.LoadModel(input.Path(), nullptr, nullptr);
    }
    // The library caches meshes and textures by name: forget them so that every input is read.
    RendererScene()->getMeshCache()->clear();
    RendererDriver()->removeAllTextures();
    return 0;
}

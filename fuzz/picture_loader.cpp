// libFuzzer target: pictures through the 2D picture loader and the 3D library's texture reader,
// both behind the picture checks.
//
// The first byte picks the file's ending (TGA, PNG, JPEG, BMP or none, so that the library goes
// by content); the rest is the file. Pictures are limited to 1024 pixels a side to keep each run
// short; the checks and decoders run the same code at any limit.
#include <cstdint>

#include "engine/core/EngineClock.h"
#include "engine/video/ImageChecks.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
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
    if (size < 1) {
        return 0;
    }
    static const char* const kEndings[] = {".tga", ".png", ".jpg", ".bmp", ".pic"};
    const fuzzfiles::InputFile input("picture", kEndings[data[0] % 5], data + 1, size - 1);
    irr::video::IVideoDriver* driver = RendererDriver();
    {
        CNode2D node;
        node.Load(input.Path());
    }
    if (irr::video::ITexture* texture = driver->findTexture(input.Path())) {
        driver->removeTexture(texture);
    }
    if (irr::video::ITexture* texture = driver->getTexture(input.Path())) {
        driver->removeTexture(texture);
    }
    return 0;
}

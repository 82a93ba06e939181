// libFuzzer target: TrueType fonts through the text drawer, measured and drawn into a 2D node
// as the game draws its texts.
#include <cstdint>

#include "engine/assets/Text.h"
#include "engine/core/EngineClock.h"
#include "engine/video/ImageChecks.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EngineClock::UseVirtualTime();
    g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false, false, false);
    SetTextureSideLimit(1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFile input("font", ".ttf", data, size);
    CText text;
    text.SetFont(input.Path(), 32);
    text.outline = true;
    text.outlineX = text.outlineY = 2;
    CNode2D node;
    text.DrawToNode(&node, "%s",
                    "Gravebeat \xA3"
                    "1.50\nQ?");
    text.DrawToNodeFitted(&node, 200, -1, "%s", "Fitted");
    return 0;
}

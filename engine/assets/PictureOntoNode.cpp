// Drawing a picture, or a part of it, into a 2D node's picture: a pixel copy that leaves out
// the magenta colour key (and pixels the loader already made clear), blends translucent
// pixels over the destination, and turns texture-pack members stored on their side upright.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/assets/SceneEffects.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"

namespace {

constexpr uint32_t kKey = CNode2D::kKeyColour;

uint32_t Blend(uint32_t over, uint32_t under) {
    const uint32_t alpha = over >> 24;
    if (alpha == 255) {
        return over;
    }
    const uint32_t underAlpha = under >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (over >> shift) & 0xFF;
        const uint32_t b = (under >> shift) & 0xFF;
        out |= ((a * alpha + b * (255 - alpha)) / 255) << shift;
    }
    const uint32_t outAlpha = alpha + underAlpha * (255 - alpha) / 255;
    return out | (outAlpha << 24);
}

uint32_t Read(const uint8_t* bits, int32_t pitch, int32_t x, int32_t y) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, bits + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4u * x, 4);
    return pixel;
}

void Write(uint8_t* bits, int32_t pitch, int32_t x, int32_t y, uint32_t pixel) {
    std::memcpy(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4u * x, &pixel, 4);
}

}  // namespace

bool DrawPictureOntoNode(const char* picture, const SRect* source, CNode2D* node, int32_t x,
                         int32_t y, int32_t anchor) {
    if (node == nullptr || picture == nullptr) {
        return false;
    }
    if (g_VideoDevice.PicturesOff()) {
        return true;  // nothing is drawn: the copy would never be seen
    }
    CNode2D loaded;
    if (!loaded.Load(picture)) {
        return false;
    }
    // Source in the picture's own coordinates (a pack member's locked pixels start at its
    // corner), clipped to the picture.
    SRect from = source != nullptr ? *source : SRect{0, 0, loaded.imageWidth, loaded.imageHeight};
    from.left = std::max(from.left, 0);
    from.top = std::max(from.top, 0);
    from.right = std::min(from.right, loaded.imageWidth);
    from.bottom = std::min(from.bottom, loaded.imageHeight);
    const int32_t sw = from.right - from.left;
    const int32_t sh = from.bottom - from.top;
    if (sw <= 0 || sh <= 0) {
        return false;
    }
    // A member stored on its side is shown turned by 270 degrees: it lands sh wide, sw high.
    const bool turned = loaded.inPack != 0 && loaded.packRotation != 0.0f;
    const int32_t dw = turned ? sh : sw;
    const int32_t dh = turned ? sw : sh;
    int32_t left = x;
    int32_t top = y;
    switch (anchor) {
        case 0:
            left -= dw / 2;
            top -= dh / 2;
            break;
        case 2:
            left += dw;
            top += dh;
            break;
        case 3:
            top += dh;
            break;
        case 4:
            left += dw;
            break;
        default:
            break;
    }
    int32_t fromPitch = 0;
    const uint8_t* in = loaded.LockPixels(&fromPitch);
    int32_t toPitch = 0;
    uint8_t* out = in != nullptr ? node->LockPixels(&toPitch) : nullptr;
    if (in == nullptr || out == nullptr) {
        if (in != nullptr) {
            loaded.UnlockPixels();
        }
        return false;
    }
    for (int32_t v = 0; v < dh; ++v) {
        const int32_t ty = top + v;
        if (ty < 0 || ty >= node->imageHeight) {
            continue;
        }
        for (int32_t u = 0; u < dw; ++u) {
            const int32_t tx = left + u;
            if (tx < 0 || tx >= node->imageWidth) {
                continue;
            }
            // Turned: the stored picture's top row runs up the left side of the copy.
            const int32_t sx = turned ? from.left + (sw - 1 - v) : from.left + u;
            const int32_t sy = turned ? from.top + u : from.top + v;
            const uint32_t pixel = Read(in, fromPitch, sx, sy);
            if ((pixel & 0x00FFFFFFu) == kKey || (pixel >> 24) == 0) {
                continue;
            }
            Write(out, toPitch, tx, ty, Blend(pixel, Read(out, toPitch, tx, ty)));
        }
    }
    node->UnlockPixels();
    loaded.UnlockPixels();
    return true;
}

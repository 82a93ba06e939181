// Video frames into 2D node pictures: both are 32-bit ARGB rows, so a row copy suffices.
#include "engine/assets/VideoFrame.h"

#include <algorithm>
#include <cstring>

#include "engine/assets/VideoPlayer.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"

bool ShowVideoFrame(CNode2D* node, CVideoPlayer& player) {
    if (node == nullptr || !player.newFrame) {
        return false;
    }
    const uint8_t* frame = player.GetFramePixels();
    const int32_t framePitch = player.GetFramePitch();
    if (frame == nullptr || player.width <= 0 || player.height <= 0) {
        return false;
    }
    if (!node->HasPicture() || node->inPack != 0 || node->shared != 0 ||
        node->imageWidth != player.width || node->imageHeight != player.height) {
        // A picture of its own at the video's size (a shared one would change its other users).
        const SRect size = {0, 0, player.width, player.height};
        if (!node->Load(nullptr, nullptr, &size)) {
            return false;
        }
    }
    if (g_VideoDevice.PicturesOff()) {
        // Nothing is drawn: the picture keeps its size and the frame counts as shown.
        player.newFrame = false;
        return true;
    }
    int32_t pitch = 0;
    uint8_t* pixels = node->LockPixels(&pitch);
    if (pixels == nullptr) {
        return false;
    }
    const size_t row = static_cast<size_t>(std::min(player.width * 4, std::min(pitch, framePitch)));
    for (int32_t y = 0; y < player.height; ++y) {
        std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                    frame + static_cast<size_t>(y) * static_cast<size_t>(framePitch), row);
    }
    node->UnlockPixels();
    node->hasAlpha = 0;  // video frames are opaque
    player.newFrame = false;
    return true;
}

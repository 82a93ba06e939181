#include "game/flow/FrontEnd.h"

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/VideoFrame.h"
#include "engine/assets/VideoPlayer.h"

// Filled in with the front end.
void BuildFrontEndItems() {}
void ClearButtonAnimations() {}
void ClearAttractState() {}

bool FullScreenVideoFrame(CNode2D* node) {
    CVideoPlayer* video = g_MediaLibrary.FindVideo("FullScreenVideo#2", 0);
    if (node == nullptr || video == nullptr) {
        return true;
    }
    if (video->playing) {
        video->Update();
    }
    ShowVideoFrame(node, *video);
    return true;
}

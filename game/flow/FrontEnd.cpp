// The front end. Until its screen is built, RunFrontEnd shows empty frames, polling the
// platform's credit and bank as the real screen does (so a platform kill reaches the game),
// until the engine's quit request (window closed, platform kill, frame limit); it never sells a
// game.
#include "game/flow/FrontEnd.h"

#include "engine/assets/VideoFrame.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/core/Eng.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Input.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"

bool RunFrontEnd() {
    AnnounceScreen("frontend");
    while (CEng::IsQuitRequested() == 0) {
        g_VideoDevice.BeginFrame();
        // Asked afresh once a second; between polls the link answers from its cache.
        g_PlatformCommunicationProtocols.GetCredit(false);
        g_PlatformCommunicationProtocols.GetBank(false);
        g_Input.ClearEvents();
        g_VideoDevice.EndFrame();
    }
    return false;
}

// Filled in with the front end.
void BuildFrontEndItems() {}
void ClearButtonAnimations() {}
void ClearAttractState() {}

bool FullScreenVideoFrame(CNode2D* node) {
    CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0);
    if (node == nullptr || video == nullptr) {
        return true;
    }
    if (video->playing) {
        video->Update();
    }
    ShowVideoFrame(node, *video);
    return true;
}

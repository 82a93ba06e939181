// The front end. Until its screen is built this shows empty frames until the engine's quit
// request (window closed, platform kill, frame limit) and never sells a game.
#include "game/flow/FrontEnd.h"

#include "engine/core/Eng.h"
#include "engine/video/Input.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"

bool RunFrontEnd() {
    AnnounceScreen("frontend");
    while (CEng::IsQuitRequested() == 0) {
        g_VideoDevice.BeginFrame();
        g_Input.ClearEvents();
        g_VideoDevice.EndFrame();
    }
    return false;
}

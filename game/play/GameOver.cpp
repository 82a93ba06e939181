// State GameOver, steps 0 to 2: the board goes, the game-over video plays on the video layer
// with its sound, and a click after the first moments (or the video's end) ends the game. When
// no video can be started the game ends at once.
#include "game/play/GameOver.h"

#include <cstdint>

#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Sound.h"
#include "engine/services/Timer.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr int32_t kVideoLayer = 4;

int32_t g_Step = 0;
CTimer g_SkipTimer;

void HideVideo() {
    if (CNode2D* screen = FindNode2D("FullScreenVideo#1", 0)) {
        screen->SetVisible(false);
    }
    if (CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0)) {
        video->Close();
    }
}

bool StartVideo() {
    CNode2D* screen = FindNode2D("FullScreenVideo#1", 0);
    CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0);
    if (screen == nullptr || video == nullptr) {
        return false;
    }
    if (!video->Open(kGameOverVideo, true)) {
        return false;
    }
    video->loop = false;
    video->SetDisplayRate(g_VideoDevice.FrameRate());
    video->Play();
    screen->opacity = 1.0f;
    screen->SetVisible(true);
    return true;
}

}  // namespace

void GameOverReset() {
    g_Step = 0;
}

void GameOverStep(SPlayLoop& loop) {
    switch (g_Step) {
        case 0: {
            StopItemSound("GVBAmbience");
            g_VideoDevice.SetActiveLayer(kVideoLayer);
            CommandGroup("3DBoard", EGroupCode::Hide3D);
            // The set in the scene is not part of the end videos (it stood alone on the black
            // before the video's first frame).
            if (CNode3D* tv = FindNode3D("TV", 0)) {
                tv->SetVisible(false);
            }
            CommandGroup("2DBoard", EGroupCode::Hide2D);
            loop.ended = true;
            if (StartVideo()) {
                g_SkipTimer.Start(kGameOverSkipSeconds);
                g_Step = 1;
                loop.ended = false;
            } else {
                g_Step = 2;
            }
            if (CSound* sound = FindSound("FullScreenVideo#3", 0)) {
                if (sound->Load(kGameOverSound)) {
                    sound->Play();
                }
            }
            break;
        }
        case 1: {
            CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0);
            const bool finished = video == nullptr || video->ended || !video->open;
            const bool clicked = g_Input.left.pressed != 0;
            if ((clicked && g_SkipTimer.HasElapsed()) || finished) {
                HideVideo();
                g_Step = 2;
            }
            break;
        }
        default:
            loop.ended = true;
            g_Step = 0;
            break;
    }
}

// State NumberStop: the timed stop of a flickering number. The number itself is chosen before
// the stop starts (ChooseMove); the stop only decides when the player moves on.
#include <cstdint>

#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "engine/video/Node2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr int32_t kMoveNumbers = 10;  // "Move Numbers" index i shows the number i + 1
constexpr float kFlickerSeconds = 0.1f;
constexpr float kHeartBeatBelowSeconds = 3.0f;
constexpr float kBarBlinkSeconds = 0.25f;
constexpr float kStopIconPulseSeconds = 0.5f;
constexpr float kStopIconFadeSeconds = 1.0f;
constexpr uint32_t kDimColour = 0xFF646464u;  // alpha 255, grey 100

int32_t g_Step = 0;
CTimer g_StopTimer;
CTimer g_FlickerTimer;
// Kept between games, so a new game's flicker never repeats the last number shown.
int32_t g_LastFlickered = 0;
float g_StopSeconds = kFirstStopSeconds;

void DimMoveNumbers() {
    for (int32_t i = 0; i < kMoveNumbers; ++i) {
        if (CNode2D* number = FindNode2D("Move Numbers", i)) {
            number->scaleX = 0.5f;
            number->scaleY = 0.5f;
            number->opacity = 0.5f;
            number->colour = kDimColour;
        }
    }
}

void StartStop(SPlayLoop& loop) {
    ResetGroupKeepingPictures("Timer");
    CommandGroup("Timer", EGroupCode::Show2D);
    ResetGroupKeepingPictures("NumberStop");
    CommandGroup("NumberStop", EGroupCode::Show2D);
    if (CNode2D* icon = FindNode2D("StopIcon", 0)) {
        ShowItemPlain(icon);
        icon->AddEffect(MakeRangeEffect(EEffectKind::Scale, 1.0f, 0.9f, kStopIconPulseSeconds,
                                        false, true, true));
    }
    StopItemSound("HeartBeat");
    ShowBarFraction(FindNode2D("TimerBar", 0), 0.0f);
    CurrentGame.MoveCount = ChooseMove(CurrentGame);
    g_Step = 1;
    g_StopSeconds = loop.stopSeconds;
    g_StopTimer.Start(loop.stopSeconds);
    loop.stopSeconds = NextStopTime(loop.stopSeconds);
}

void EndStop() {
    PlayItemSound("ServiceBell");
    StopItemSound("HeartBeat");
    ResetKeepingPicture(FindNode2D("TimerBar", 0));
    if (CNode2D* icon = FindNode2D("StopIcon", 0)) {
        icon->RemoveEffect(nullptr);
        icon->AddEffect(MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, kStopIconFadeSeconds, true,
                                        false, false));
        icon->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    }
    g_Step = 2;
}

void WarnOfEnd() {
    CNode2D* bar = FindNode2D("TimerBar", 0);
    if (g_StopTimer.GetRemaining() < kHeartBeatBelowSeconds) {
        LoopItemSound("HeartBeat");
        if (bar != nullptr && bar->blinkPeriod == 0.0f) {
            bar->blinkPeriod = kBarBlinkSeconds;
        }
    } else {
        StopItemSound("HeartBeat");
        if (bar != nullptr) {
            bar->blinkPeriod = 0.0f;
            bar->SetVisible(true);
        }
    }
}

// Runs in every frame of the stop, the last one too: its draws are part of a game's sequence.
void Flicker() {
    ShowBarFraction(FindNode2D("TimerBar", 0), g_StopTimer.GetElapsed() / g_StopSeconds);
    if (g_FlickerTimer.HasElapsed()) {
        DimMoveNumbers();
        int32_t n = 0;
        do {
            n = static_cast<int32_t>(CEng::Random(kMoveNumbers));
        } while (n == g_LastFlickered);
        g_LastFlickered = n;
        ShowItemPlain(FindNode2D("Move Numbers", n));
        g_FlickerTimer.Start(kFlickerSeconds);
    }
}

}  // namespace

void NumberStopReset() {
    g_Step = 0;
}

void NumberStopStep(SPlayLoop& loop) {
    switch (g_Step) {
        case 0:
            StartStop(loop);
            break;
        case 1:
            if (g_StopTimer.GetRemaining() < 0.0f || IsPressed("StopIcon", 0, EItemMode::Flat)) {
                EndStop();
            } else {
                WarnOfEnd();
            }
            Flicker();
            break;
        case 2:
            PlayItemSound("MetalBong");
            DimMoveNumbers();
            ShowItemPlain(FindNode2D("Move Numbers", CurrentGame.MoveCount - 1));
            // The board display turns the board to the new position.
            CurrentGame.Position = (CurrentGame.Position + CurrentGame.MoveCount) % kSegmentCount;
            g_Step = 3;
            break;
        default:
            g_Step = 0;
            CurrentGame.State = PlayState::Landing;
            break;
    }
}

// State Landing: the segment the player has landed on acts, once the board has arrived.
#include <cstdint>

#include "engine/video/Node2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr float kCashTitleBlinkSeconds = 0.1f;
constexpr float kCashTitleBlinkFor = 1.5f;
constexpr float kCashCardBlinkFor = 0.75f;
constexpr float kCashCardFadeSeconds = 1.0f;
constexpr float kFaintCard = 0.25f;
// The bonus game's offer follows the bones' rattle after this pause.
constexpr float kBonusPauseSeconds = 0.5f;

int32_t g_Step = 0;

// Blinks the node for a while and then leaves it shown.
void BlinkThenShow(CNode2D* node, float period, float seconds) {
    if (node == nullptr) {
        return;
    }
    node->RemoveEffect(nullptr);
    node->SetVisible(true);
    node->blinkPeriod = period;
    node->AddEffect(MakeEffect(EEffectKind::Wait, seconds));
    node->AddEffect(MakeInstantEffect(EEffectKind::Show));
    // The effects run once a frame from the node's own callback; without it the node would
    // blink for good.
    node->frameCallback = RunEffectsEachFrame;
}

void ShowCollectedCard(int32_t monster) {
    BlinkThenShow(FindNode2D("Cash Title", 0), kCashTitleBlinkSeconds, kCashTitleBlinkFor);
    if (CNode2D* card = FindNode2D("Cash Cards", monster)) {
        BlinkThenShow(card, kCashTitleBlinkSeconds, kCashCardBlinkFor);
        card->AddEffect(MakeRangeEffect(EEffectKind::Alpha, kFaintCard, 1.0f, kCashCardFadeSeconds,
                                        true, false, false));
    }
}

void Land(SPlayLoop& loop) {
    const BoardSegment& segment = BoardSegments[static_cast<size_t>(CurrentGame.Position)];
    const int32_t type = segment.type;
    if (IsMonsterSegment(type)) {
        PlayItemSound("MonsterVoices", type);
        if (CurrentGame.MonsterCollected[static_cast<size_t>(type)] == 0) {
            ShowCollectedCard(type);
        }
    } else if (type == kSegmentHelp) {
        PlayItemSound("MetallicHit");
    } else if (type == kSegmentLosePoints) {
        PlayItemSound("Ghostly");
    } else if (type == kSegmentBonusGame) {
        PlayItemSound("Bones");
        loop.stepTimer.Start(kBonusPauseSeconds);
    }
    CurrentGame.State = ApplyLanding(CurrentGame);
}

}  // namespace

void LandingReset() {
    g_Step = 0;
}

void LandingStep(SPlayLoop& loop) {
    switch (g_Step) {
        case 0:
            PlayItemSound("Woosh");
            g_Step = 1;
            break;
        case 1:
            if (CurrentGame.BoardMoving == 0) {
                CommandGroup("NumberStop", EGroupCode::Hide2D);
                g_Step = 2;
            }
            break;
        default:
            g_Step = 0;
            Land(loop);
            break;
    }
}

#include "game/flow/Touches.h"

#include <cmath>
#include <memory>

#include "engine/core/Eng.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/SceneToolkit.h"

namespace {

// Beyond this many run-time nodes a touch leaves no print.
constexpr size_t kMaxGameNodesForTouch = 25;

bool TossEachFrame(CNode2D* node) {
    return StepToss(node);
}

bool HasEndOfLife(const CNode2D* node) {
    for (const auto& effect : node->Effects()) {
        if (effect->Kind() == EEffectKind::EndOfLife) {
            return true;
        }
    }
    return false;
}

bool TossWithEffectsEachFrame(CNode2D* node) {
    if (!node->Effects().empty()) {
        // The runner drops the node's callback once its effects are over; the flight goes on
        // (a panel whose slide-in ended long ago would otherwise hang where it was thrown). A
        // node that reached its end of life is gone.
        const bool mayEnd = HasEndOfLife(node);
        if (!RunNodeEffects(node, -1, -1) && mayEnd) {
            return false;
        }
        node->frameCallback = TossWithEffectsEachFrame;
    }
    return StepToss(node);
}

}  // namespace

void TouchFeedback(int32_t x, int32_t y, float fadeSeconds) {
    if (GameNodes2D.size() >= kMaxGameNodesForTouch) {
        return;
    }
    auto node = std::make_unique<CNode2D>();
    if (!node->Load("TexPack.tid>>thumb_2.tga")) {
        return;
    }
    node->x = static_cast<float>(x);
    node->y = static_cast<float>(y);
    node->flipX = CEng::Random(2) == 0 ? 1 : 0;
    const float alpha = 0.4f + CEng::RandomFloat(0.35f, 0);
    const float scale = 0.3f + CEng::RandomFloat(0.2f, 0);
    node->opacity = alpha;
    node->scaleX = scale;
    node->scaleY = scale;
    node->AddEffect(MakeEffect(EEffectKind::Wait, 0.1f));
    node->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, alpha, 0.01f, fadeSeconds, true, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    node->frameCallback = RunEffectsEachFrame;
    node->AddToLayers(kTouchFeedbackLayer);
    // The frame draws (and runs the callbacks of) the active layer only: the print joins it, so
    // that it is seen, fades and deletes itself; otherwise it would stay in GameNodes2D for good
    // and, after 25 touches, no screen would show a print again.
    if (g_VideoDevice.ActiveLayer() != kTouchFeedbackLayer) {
        node->AddToLayers(g_VideoDevice.ActiveLayer());
    }
    GameNodes2D.push_back(node.release());
}

void StartToss(CNode2D* node, STossBlock& block, int32_t slot, bool runEffects) {
    if (node == nullptr) {
        return;
    }
    node->counter = slot;
    node->SetItem(slot, &block);
    node->frameCallback = runEffects ? TossWithEffectsEachFrame : TossEachFrame;
}

bool StepToss(CNode2D* node) {
    auto* block = static_cast<STossBlock*>(node->GetItem(node->counter));
    if (block == nullptr) {
        return false;
    }
    STossBlock& t = *block;
    node->x -= t.speedX - t.decelX;
    node->y -= t.speedY - t.decelY;
    const auto slow = [](float& speed, float decel, float limit) {
        if ((limit <= 0.0f && speed > limit) || (limit > 0.0f && speed < limit)) {
            speed -= decel;
        }
    };
    slow(t.speedX, t.decelX, t.limitX);
    slow(t.speedY, t.decelY, t.limitY);
    if (t.spin > 0.0f) {
        node->angle = std::fmod(node->angle + t.spin, 360.0f);
    } else if (t.spin < 0.0f) {
        node->angle += t.spin;
        if (node->angle < 0.0f) {
            node->angle += 360.0f;
        }
    }
    if (t.growth != 0.0f) {
        node->scaleX += t.growth;
        node->scaleY += t.growth;
    }
    return true;
}

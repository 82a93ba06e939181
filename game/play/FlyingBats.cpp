// The flying-bat rule, run by the game's frame loop before the state step on a fast machine
// during a number stop. A splat's points do not set ScoreChanged: the points pop-up slides out
// from the drums instead of rising to the middle of the screen.
#include "game/play/FlyingBats.h"

#include <memory>

#include "engine/core/Eng.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"

namespace {

constexpr const char* kSplatPicture = "TexPack.tid>>BatSplat.tga";
constexpr int32_t kGameLayer = 0;
constexpr float kSplatFadeSeconds = 1.0f;
constexpr uint32_t kSplatSlide = 10;  // pixels, drawn
constexpr int32_t kSplatPoints = 5;

void Splat(const CNode2D& bat) {
    PlayItemSound("BatSplatNoise");
    auto splat = std::make_unique<CNode2D>();
    // The draws, in this order: the turn, the size, the slide.
    const float angle = CEng::RandomFloat(360.0f, 1000);
    const float scale = bat.scaleX + CEng::RandomFloat(0.5f, 1000);
    const float slide = static_cast<float>(CEng::Random(kSplatSlide));
    if (!splat->Load(kSplatPicture)) {
        return;
    }
    splat->x = bat.x;
    splat->y = bat.y;
    splat->angle = angle;
    splat->scaleX = splat->scaleY = scale;
    splat->over3D = bat.over3D;
    const float from[3] = {bat.x, bat.y, 0.0f};
    const float to[3] = {bat.x, bat.y + slide, 0.0f};
    splat->AddEffect(CEffect::Create(EEffectKind::Move, from, to, kSplatFadeSeconds));
    splat->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, kSplatFadeSeconds, true, false, false));
    splat->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    splat->frameCallback = RunEffectsEachFrame;
    splat->AddToLayers(kGameLayer);
    GameNodes2D.push_back(splat.release());
}

}  // namespace

int32_t SplatFlyingBats(int32_t x, int32_t y) {
    int32_t hit = 0;
    for (int32_t i = 0; i < kBoardBatCount; ++i) {
        SRect rect{};
        if (!BoardBatRectangle(i, rect) || !CEng::PointInRect(x, y, &rect)) {
            continue;
        }
        if (const CNode2D* bat = FindNode2D("Bat", i)) {
            Splat(*bat);
        }
        StopBoardBat(i);
        ++hit;
        if (CurrentGame.BatBonusesLeft > 0) {
            CurrentGame.Score += kSplatPoints;
            --CurrentGame.BatBonusesLeft;
        }
    }
    return hit;
}

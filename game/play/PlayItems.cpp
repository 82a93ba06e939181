/*
 * Thin wrappers over the scene's named sounds and 2D nodes. Sounds are found by name and index and
 * skipped when missing. Nodes are cropped to a fraction, shown plainly, or reset while keeping the
 * texture-pack region they show.
 */
#include "game/play/PlayItems.h"

#include <algorithm>

#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/video/Node2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"

void PlayItemSound(const char* name, int32_t index) {
    if (CSound* sound = FindSound(name, index)) {
        sound->Play();
    }
}

void LoopItemSound(const char* name) {
    CSound* sound = FindSound(name, 0);
    if (sound != nullptr && !sound->IsPlaying()) {
        sound->PlayLooped();
    }
}

void StopItemSound(const char* name) {
    if (CSound* sound = FindSound(name, 0)) {
        sound->Stop();
    }
}

void ShowBarFraction(CNode2D* bar, float fraction) {
    if (bar == nullptr) {
        return;
    }
    // Fractions outside 0..1 are clamped, so 1.5 shows the whole picture.
    const float shown = std::clamp(fraction, 0.0f, 1.0f);
    // With a 200-pixel picture and 0.25, cropRight is 200 − 50 = 150, leaving the left 50 pixels
    // visible.
    bar->cropRight =
        bar->imageWidth - static_cast<int32_t>(static_cast<float>(bar->imageWidth) * shown);
}

void ShowItemPlain(CNode2D* node) {
    if (node == nullptr) {
        return;
    }
    node->RemoveEffect(nullptr);
    node->blinkPeriod = 0.0f;
    node->scaleX = 1.0f;
    node->scaleY = 1.0f;
    node->opacity = 1.0f;
    node->colour = 0xFFFFFFFFu;
    node->SetVisible(true);
}

void ResetKeepingPicture(CNode2D* node) {
    if (node == nullptr) {
        return;
    }
    // Saved before the group reset and put back after it, so the node keeps showing its own region
    // of the page.
    const SRect region = node->sourceRect;
    GroupCommand(node, nullptr, static_cast<intptr_t>(EGroupCode::Reset2D));
    node->sourceRect = region;
}

void ResetGroupKeepingPictures(const char* group) {
    CEng::ForEachInGroup(
        group,
        [](void* item, void*, intptr_t) { ResetKeepingPicture(static_cast<CNode2D*>(item)); },
        nullptr, 0);
}

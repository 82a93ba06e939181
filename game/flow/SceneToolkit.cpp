/*
 * Implements the shared scene toolkit on top of the engine's 2D and 3D nodes. GroupCommand casts
 * each group item by the command code, and CommandGroup hands it to CEng::ForEachInGroup. The
 * effect runners snapshot a node's effect list and walk it with Walk, applying each value through
 * Apply2D or Apply3D; removals and the end-of-life flag are gathered in an SPass and acted on only
 * after the walk. The makers wrap CEffect's factories. IsPressed checks for a real left-button hit
 * first, then falls back to the one pending press that SimulatePress stores and
 * ClearSimulatedPress drops.
 */
#include "game/flow/SceneToolkit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Pick3D.h"
#include "game/flow/GameNodes2D.h"

namespace {

// The one pending simulated press.
struct SPendingPress {
    bool pending = false;
    std::string name;
    int32_t index = 0;
};
// Only one simulated press exists: SimulatePress overwrites it, and IsPressed or
// ClearSimulatedPress clear it; name and index matter only while pending is true.
SPendingPress g_PendingPress;

// The kind is stored as an int32_t, so comparisons cast the enum to that type.
int32_t KindOf(const CEffect& effect) {
    return effect.kind;
}

bool Is(const CEffect& effect, EEffectKind kind) {
    return KindOf(effect) == static_cast<int32_t>(kind);
}

// Toggle kinds act once their value has turned on.
bool IsOn(const float* value) {
    // Any nonzero component counts: (0, 0, 0.5) is on, and only an exact (0, 0, 0) is off.
    return value[0] != 0.0f || value[1] != 0.0f || value[2] != 0.0f;
}

// A call effect calls its function once it is switched on, for 2D and 3D nodes alike.
bool RunCallEffect(const CEffect& effect, const float* v) {
    // Returning false while off keeps the effect in the list, so it is tried again on the next
    // pass.
    if (!IsOn(v)) {
        return false;
    }
    // A null function is skipped, but the effect still reports done and is dropped.
    if (CEffect::CallFunction function = effect.Function()) {
        function(effect.UserData());
    }
    return true;
}

// Empties a node's source rectangle: the whole picture shows again. A picture cut from a texture
// pack is its region of the pack page, so its rectangle is its whole picture and stays; emptied,
// it would show the page's corner instead.
void ShowWholePicture(CNode2D* node) {
    // inPack nonzero marks a picture cut from a pack page.
    if (node->inPack == 0) {
        node->sourceRect = {0, 0, 0, 0};
    }
}

uint8_t ColourByte(float value) {
    // Clamping before the cast keeps out-of-range values in a byte: 300.0 gives 255, -5.0 gives 0,
    // and 127.9 truncates to 127.
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// The sound item named by the node's user slot 0, numbered by the node's counter (the silent
// sound when there is none).
CSound& NodeSound(const CNode2D* node) {
    // User slot 0 holds the sound's name, and the node's counter picks which numbered item of that
    // name plays.
    const char* name = static_cast<const char*>(node->GetItem(0));
    return name != nullptr ? g_MediaLibrary.FindSound(name, node->counter)
                           : CMediaLibrary::SilentSound();
}

// What one pass of a runner found.
struct SPass {
    bool running = false;    // an unfinished effect was met
    bool endOfLife = false;  // an end-of-life effect fired
    std::vector<CEffect*> removals;

    // Duplicates are ignored, so an effect that is both finished and targeted by a RemoveEffect
    // effect is removed only once.
    void Remove(CEffect* effect) {
        if (std::find(removals.begin(), removals.end(), effect) == removals.end()) {
            removals.push_back(effect);
        }
    }
    // Effects queued earlier in the same pass are skipped by Walk through this check.
    bool IsRemoved(const CEffect* effect) const {
        return std::find(removals.begin(), removals.end(), effect) != removals.end();
    }
};

// Applies one 2D effect's current value; true when the kind drops the effect after acting.
bool Apply2D(CNode2D* node, CEffect& effect, const float* v, SPass& pass) {
    // Continuous kinds return false and stay until IsFinished reports them done on a later walk;
    // one-shot kinds return true once they have acted while on.
    switch (static_cast<EEffectKind>(KindOf(effect))) {
        case EEffectKind::Move:
        case EEffectKind::Curve:
            // Only the first two components are used in 2D; the third is ignored.
            node->x = v[0];
            node->y = v[1];
            return false;
        case EEffectKind::Scale:
            node->scaleX = v[0];
            node->scaleY = v[1];
            return false;
        case EEffectKind::Alpha:
            node->opacity = v[0];
            return false;
        case EEffectKind::Rotate:
            node->angle = v[0];
            return false;
        case EEffectKind::Show:
        case EEffectKind::Hide:
        case EEffectKind::ToggleVisible:
            // These kinds return false, so while their value stays on they are applied again on
            // every pass until their time runs out.
            if (IsOn(v)) {
                node->blinkPeriod = 0.0f;
                if (Is(effect, EEffectKind::ToggleVisible)) {
                    node->SetVisible(!node->IsVisible());
                } else {
                    node->SetVisible(Is(effect, EEffectKind::Show));
                }
            }
            return false;
        case EEffectKind::Colour:
            // Alpha is fixed at 0xFF and components 0-2 become red, green and blue: (255, 128, 0)
            // gives 0xFFFF8000.
            node->colour = 0xFF000000u | (uint32_t{ColourByte(v[0])} << 16) |
                           (uint32_t{ColourByte(v[1])} << 8) | ColourByte(v[2]);
            return false;
        case EEffectKind::RestartSound:
        case EEffectKind::PlaySound:
        case EEffectKind::StopSound: {
            if (!IsOn(v)) {
                return false;
            }
            CSound& sound = NodeSound(node);
            // RestartSound both stops and plays, PlaySound only plays, and StopSound only stops;
            // each then drops itself.
            if (!Is(effect, EEffectKind::PlaySound)) {
                sound.Stop();
            }
            if (!Is(effect, EEffectKind::StopSound)) {
                sound.Play();
            }
            return true;
        }
        case EEffectKind::EndOfLife:
            // Only the flag is set here; Walk stops on it, and RunNodeEffects deletes or hides the
            // node after the walk.
            if (IsOn(v)) {
                pass.endOfLife = true;
            }
            return false;
        case EEffectKind::Call:
            return RunCallEffect(effect, v);
        case EEffectKind::SetFrameCallback:
            if (!IsOn(v)) {
                return false;
            }
            node->frameCallback = effect.FrameCallbackFor2D();
            return true;
        case EEffectKind::FrameIndex:
            // The value truncates toward zero: 2.7 selects frame 2.
            node->frameIndex = static_cast<int32_t>(v[0]);
            return false;
        case EEffectKind::LoadImage:
            if (!IsOn(v)) {
                return false;
            }
            // An empty path loads nothing, yet the effect is still dropped.
            if (effect.ImagePath()[0] != '\0') {
                node->Load(effect.ImagePath());
            }
            return true;
        case EEffectKind::RemoveEffect: {
            if (!IsOn(v)) {
                return false;
            }
            const auto& effects = node->Effects();
            // userValue is a position in the node's list as it stands during this pass; an
            // out-of-range position is ignored, and the removal is only queued.
            if (effect.userValue < effects.size()) {
                pass.Remove(effects[effect.userValue].get());
            }
            return true;
        }
        default:
            return false;  // waits and kinds without a meaning here only take their time
    }
}

// Follows the same contract as Apply2D for 3D nodes, using all three components for position,
// scale and rotation. Sound, end-of-life, frame-index and image kinds fall to the default and only
// take their time.
bool Apply3D(CNode3D* node, CEffect& effect, const float* v, SPass& pass) {
    switch (static_cast<EEffectKind>(KindOf(effect))) {
        case EEffectKind::Move:
        case EEffectKind::Curve:
            node->SetPosition(v[0], v[1], v[2]);
            return false;
        case EEffectKind::Scale:
            node->SetScale(v[0], v[1], v[2]);
            return false;
        case EEffectKind::Alpha:
            node->SetOpacity(v[0]);
            return false;
        case EEffectKind::Rotate:
            node->SetRotation(v[0], v[1], v[2]);
            return false;
        case EEffectKind::Show:
        case EEffectKind::Hide:
        case EEffectKind::ToggleVisible:
            if (IsOn(v)) {
                if (Is(effect, EEffectKind::ToggleVisible)) {
                    node->SetVisible(!node->IsVisible());
                } else {
                    node->SetVisible(Is(effect, EEffectKind::Show));
                }
            }
            return false;
        case EEffectKind::Colour: {
            const uint32_t specular = 0xFF000000u | (uint32_t{ColourByte(v[0])} << 16) |
                                      (uint32_t{ColourByte(v[1])} << 8) | ColourByte(v[2]);
            // Only the specular colour is given; the other colour arguments are passed as nullopt.
            SetMaterialColours(node, true, nullptr, specular, std::nullopt, std::nullopt,
                               std::nullopt);
            return false;
        }
        case EEffectKind::Call:
            return RunCallEffect(effect, v);
        case EEffectKind::SetFrameCallback:
            if (!IsOn(v)) {
                return false;
            }
            node->callback = effect.FrameCallbackFor3D();
            return true;
        case EEffectKind::RemoveEffect: {
            if (!IsOn(v)) {
                return false;
            }
            const auto& effects = node->Effects();
            if (effect.userValue < effects.size()) {
                pass.Remove(effects[effect.userValue].get());
            }
            return true;
        }
        default:
            return false;
    }
}

// The walk both runners share (steps 1-4): `apply` acts on one effect's value.
template <typename Node, typename ApplyFn>
void Walk(Node* node, int32_t effectIndex, int32_t step, SPass& pass, ApplyFn apply) {
    // Effects added while walking (by a callback) wait for the next pass.
    std::vector<CEffect*> effects;
    // Raw pointers are copied first, so effects appended during the walk are not visited until the
    // next pass.
    for (const auto& effect : node->Effects()) {
        effects.push_back(effect.get());
    }
    for (size_t i = 0; i < effects.size(); ++i) {
        // With effectIndex 2 on a five-effect list, only the effect at position 2 is visited.
        if (effectIndex != -1 && static_cast<int32_t>(i) != effectIndex) {
            continue;
        }
        CEffect* effect = effects[i];
        if (pass.IsRemoved(effect)) {
            continue;
        }
        // A finished effect is queued for removal without being applied and does not set running;
        // a pass that meets only finished effects leaves running false.
        if (effect->IsFinished()) {
            pass.Remove(effect);
            continue;
        }
        // Any step other than -1 re-applies the stored current values without advancing the clock.
        const float* value = step == -1 ? effect->Step() : effect->current.data();
        // running is set before apply, so even a one-shot effect keeps the callback for this pass.
        pass.running = true;
        if (apply(node, *effect, value, pass)) {
            pass.Remove(effect);
        }
        // A blocking effect ends the walk, so later effects wait for it. For FadeOut2D, Hide is
        // not reached while the blocking alpha runs; on the pass that finds the alpha finished,
        // the alpha is skipped and Hide applies in that same pass.
        if (effect->blocking != 0 || pass.endOfLife) {
            break;
        }
    }
}

}  // namespace

// The item is cast by the code, so a group given a 2D code must hold 2D nodes, and likewise for 3D
// codes.
void GroupCommand(void* item, void* data, intptr_t code) {
    if (item == nullptr) {
        return;
    }
    // For codes 2-4 the pointer itself carries the number; Scale3D reads data as a pointer
    // instead.
    const intptr_t number = reinterpret_cast<intptr_t>(data);
    switch (static_cast<EGroupCode>(code)) {
        case EGroupCode::Hide2D: {
            auto* node = static_cast<CNode2D*>(item);
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
            break;
        }
        case EGroupCode::Show2D: {
            auto* node = static_cast<CNode2D*>(item);
            node->blinkPeriod = 0.0f;
            node->opacity = 0.0f;
            node->SetVisible(true);
            break;
        }
        case EGroupCode::Alpha2D:
            // A data value of 500 gives an opacity of 0.5.
            static_cast<CNode2D*>(item)->opacity = static_cast<float>(number) / 1000.0f;
            break;
        case EGroupCode::FadeOut2D: {
            auto* node = static_cast<CNode2D*>(item);
            // Milliseconds are converted to seconds: 750 gives 0.75 s.
            const float seconds = static_cast<float>(number) / 1000.0f;
            node->AddEffect(
                MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, seconds, true, false, false));
            node->AddEffect(MakeInstantEffect(EEffectKind::Hide));
            // Installing the runner replaces any earlier frame callback on the node.
            node->frameCallback = RunEffectsEachFrame;
            break;
        }
        case EGroupCode::FadeIn2D: {
            auto* node = static_cast<CNode2D*>(item);
            const float seconds = static_cast<float>(number) / 1000.0f;
            node->SetVisible(true);
            node->AddEffect(
                MakeRangeEffect(EEffectKind::Alpha, 0.01f, 1.0f, seconds, true, false, false));
            node->frameCallback = RunEffectsEachFrame;
            break;
        }
        case EGroupCode::Reset2D: {
            auto* node = static_cast<CNode2D*>(item);
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
            ShowWholePicture(node);
            // Clearing the slots makes NodeSound fall back to the silent sound.
            node->RemoveEffect(nullptr);
            node->counter = 0;
            std::fill(node->items.begin(), node->items.end(), nullptr);
            break;
        }
        case EGroupCode::Hide3D: {
            auto* node = static_cast<CNode3D*>(item);
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
            break;
        }
        case EGroupCode::Show3D:
            static_cast<CNode3D*>(item)->SetVisible(true);
            break;
        case EGroupCode::Scale3D:
            // Null data is ignored.
            if (data != nullptr) {
                const float scale = *static_cast<const float*>(data);
                static_cast<CNode3D*>(item)->SetScale(scale, scale, scale);
            }
            break;
        case EGroupCode::Clear3D: {
            auto* node = static_cast<CNode3D*>(item);
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
            node->RemoveEffect(nullptr);
            // The cast selects the path overload, and a null path clears the texture.
            node->SetTexture(static_cast<const char*>(nullptr));
            break;
        }
        default:
            break;
    }
}

bool CommandGroup(const char* group, EGroupCode code, intptr_t data) {
    // The number travels in the pointer argument and the code in the integer argument, matching
    // GroupCommand's parameters.
    return CEng::ForEachInGroup(group, GroupCommand, reinterpret_cast<void*>(data),
                                static_cast<intptr_t>(code)) != 0;
}

bool CommandGroupScale(const char* group, float scale) {
    // The float is passed by the address of this function's own parameter.
    return CEng::ForEachInGroup(group, GroupCommand, &scale,
                                static_cast<intptr_t>(EGroupCode::Scale3D)) != 0;
}

bool RunNodeEffects(CNode2D* node, int32_t effectIndex, int32_t step) {
    if (node == nullptr) {
        return false;
    }
    SPass pass;
    Walk(node, effectIndex, step, pass, Apply2D);
    // Removal waits until the walk is over, so effects stay in the node's list while the snapshot
    // is in use.
    for (CEffect* effect : pass.removals) {
        node->RemoveEffect(effect);
    }
    if (pass.endOfLife) {
        node->frameCallback = nullptr;
        node->RemoveEffect(nullptr);
        // Membership in GameNodes2D is the test for ownership: only those nodes are deleted.
        const auto owned = std::find(GameNodes2D.begin(), GameNodes2D.end(), node);
        if (owned != GameNodes2D.end()) {
            GameNodes2D.erase(owned);
            delete node;
        } else {
            // Only nodes the game made at run time are its to delete; an item of the media
            // library stays with the library and is just hidden.
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
        }
        // The node may be deleted by now, so false is returned and nothing here touches it again.
        return false;
    }
    // A pass with nothing unfinished removes the callback, so the runner stops being called for
    // this node.
    if (!pass.running) {
        node->frameCallback = nullptr;
        return false;
    }
    return true;
}

bool RunNodeEffects3D(CNode3D* node, int32_t effectIndex, int32_t step) {
    if (node == nullptr) {
        return false;
    }
    SPass pass;
    Walk(node, effectIndex, step, pass, Apply3D);
    // Removing one effect also drops the node's callback: keep the runner (or its successor).
    const CNode3D::Callback callback = node->callback;
    for (CEffect* effect : pass.removals) {
        node->RemoveEffect(effect);
    }
    node->callback = callback;
    if (!pass.running) {
        node->callback = nullptr;
        return false;
    }
    return true;
}

bool RunEffectsEachFrame(CNode2D* node) {
    return RunNodeEffects(node, -1, -1);
}

bool RunEffectsEachFrame3D(CNode3D* node, CNode3D* other) {
    if (other != nullptr) {
        return true;  // a physics contact, not a frame
    }
    return RunNodeEffects3D(node, -1, -1);
}

CEffect* MakeEffect(EEffectKind kind, float duration) {
    return CEffect::Create(static_cast<int32_t>(kind), nullptr, nullptr, duration);
}

CEffect* MakeInstantEffect(EEffectKind kind) {
    return MakeEffect(kind, 0.0f);
}

CEffect* MakeRangeEffect(EEffectKind kind, float from, float to, float duration, bool blocking,
                         bool pingPong, bool loop) {
    // from 1 and to 0.01 give a start of (1, 1, 1) and an end of (0.01, 0.01, 0.01).
    const float start[3] = {from, from, from};
    const float end[3] = {to, to, to};
    // The flags are passed as the integers 1 and 0.
    return CEffect::Create(static_cast<int32_t>(kind), start, end, duration, blocking ? 1 : 0,
                           pingPong ? 1 : 0, loop ? 1 : 0);
}

CEffect* MakeCallbackEffect(CEffect::CallFunction callback, float duration, bool pingPong,
                            bool loop) {
    return CEffect::CreateCall(callback, nullptr, duration, pingPong, loop);
}

CEffect* MakeCallbackEffect(CEffect::FrameCallback2D callback, float duration, bool pingPong,
                            bool loop) {
    return CEffect::CreateFrameCallback(callback, duration, pingPong, loop);
}

CEffect* MakeCallbackEffect(CEffect::FrameCallback3D callback, float duration, bool pingPong,
                            bool loop) {
    return CEffect::CreateFrameCallback(callback, duration, pingPong, loop);
}

bool IsPressed(const char* name, int32_t index, EItemMode mode) {
    if (name == nullptr) {
        return false;
    }
    // The press and its position are read once and used for either mode.
    const bool press = g_Input.left.pressed != 0;
    const int32_t x = g_Input.left.pressX;
    const int32_t y = g_Input.left.pressY;
    switch (mode) {
        case EItemMode::Flat: {
            CNode2D* node = g_MediaLibrary.FindNode2D(name, index);
            if (node != nullptr && node->IsVisible() && press &&
                CEng::PointInRect(x, y, &node->screenRect)) {
                return true;
            }
            break;
        }
        case EItemMode::Scene: {
            CNode3D* node = g_MediaLibrary.FindNode3D(name, index);
            if (node != nullptr && node->IsVisible() && press && PickNode3D(node, x, y)) {
                return true;
            }
            break;
        }
        default:
            break;
    }
    // A real hit returns first and leaves the pending press in place. Otherwise the pending press
    // waits across frames until this exact name (compared by content) and index is tested.
    if (g_PendingPress.pending && g_PendingPress.index == index && g_PendingPress.name == name) {
        g_PendingPress.pending = false;
        return true;
    }
    return false;
}

void SimulatePress(const char* name, int32_t index) {
    // A null name drops any pending press instead of setting one.
    if (name == nullptr) {
        g_PendingPress.pending = false;
        return;
    }
    g_PendingPress.pending = true;
    // The name is copied into a std::string, so the caller's buffer need not outlive the call.
    g_PendingPress.name = name;
    g_PendingPress.index = index;
}

void ClearSimulatedPress() {
    g_PendingPress.pending = false;
}

int32_t ResetButtons(const char* name, int32_t index, bool visible, EItemMode mode) {
    if (name == nullptr) {
        return 0;
    }
    // index 3 resets item 3 only, index -1 resets 0 up to the name's count, and index -4 resets
    // items 0-2, because |-4 + 1| is 3.
    const int32_t first = index < 0 ? 0 : index;
    int32_t end = index + 1;
    if (index == -1) {
        end = g_MediaLibrary.GetCount(name);
    } else if (index < -1) {
        end = std::abs(index + 1);
    }
    int32_t reset = 0;
    for (int32_t i = first; i < end; ++i) {
        if (mode == EItemMode::Flat) {
            CNode2D* node = g_MediaLibrary.FindNode2D(name, i);
            if (node == nullptr) {
                continue;
            }
            ShowWholePicture(node);
            // The colour becomes opaque white, 0xFFFFFFFF.
            node->colour = 0xFFFFFFFFu;
            node->RemoveEffect(nullptr);
            node->frameCallback = nullptr;
            node->blinkPeriod = 0.0f;
            node->SetVisible(visible);
            node->opacity = 0.0f;
            node->scaleX = 1.0f;
            node->scaleY = 1.0f;
            node->angle = 0.0f;
            ++reset;
        } else if (mode == EItemMode::Scene) {
            CNode3D* node = g_MediaLibrary.FindNode3D(name, i);
            if (node == nullptr) {
                continue;
            }
            node->RemoveEffect(nullptr);
            node->callback = nullptr;
            node->blinkPeriod = 0.0f;
            node->SetVisible(visible);
            node->SetScale(1.0f, 1.0f, 1.0f);
            node->SetRotation(0.0f, 0.0f, 0.0f);
            ++reset;
        }
    }
    // Items not found are skipped and not counted.
    return reset;
}

// The toolkit every screen and play state shares on top of the engine's nodes:
// - the group command, applied by CEng::ForEachInGroup to every item of a named group;
// - the effect runners, which turn a node's list of effects into changes of the node once a
//   frame (installed as the node's per-frame callback);
// - makers of the effects the game appends to nodes;
// - the press test for named media-library items, with one pending simulated press that tests,
//   time-outs and the automatic player use to press a button as a player would;
// - the button reset.
// Main thread only: the runners delete nodes that reach their end of life.
#pragma once

#include <cstdint>

#include "engine/video/Effect.h"

class CNode2D;
class CNode3D;

// Codes of the group command. The 3D codes are 2^24 + n.
enum class EGroupCode : intptr_t {
    Hide2D = 0,     // blink off, hidden
    Show2D = 1,     // blink off, opaque, visible
    Alpha2D = 2,    // alpha := data / 1000
    FadeOut2D = 3,  // alpha 1.0 -> 0.01 over data ms (blocking), then hidden
    FadeIn2D = 4,   // visible, alpha 0.01 -> 1.0 over data ms (blocking)
    Reset2D = 5,    // hidden, whole picture (a pack picture keeps its region), no effects,
                    // counter 0, user slots cleared
    Hide3D = 16777216,
    Show3D = 16777217,
    Scale3D = 16777218,  // uniform scale := the float that data points to
    Clear3D = 16777219,  // hidden, no effects, every material's texture cleared
};

// The group command in the form CEng::ForEachInGroup calls: `code` is an EGroupCode; `data`
// carries the code's number (codes 2-4) or points to a float (code 16777218). Null items and
// unknown codes are ignored.
void GroupCommand(void* item, void* data, intptr_t code);

// Applies the group command to every item of the group; false when there is no such group.
bool CommandGroup(const char* group, EGroupCode code, intptr_t data = 0);
bool CommandGroupScale(const char* group, float scale);

// Effect runners. effectIndex -1 runs every effect, another value only the effect at that
// position. step -1 advances the effects by the clock; any other step applies their current
// values without advancing them (0 puts a node at the start values of new effects).
// Return true while the node keeps its per-frame callback. The 2D runner deletes a node of
// GameNodes2D when its end-of-life effect fires; the caller must not use it afterwards.
bool RunNodeEffects(CNode2D* node, int32_t effectIndex, int32_t step);
bool RunNodeEffects3D(CNode3D* node, int32_t effectIndex, int32_t step);

// The runners in the per-frame callback forms of the 2D and 3D nodes (every effect, by clock).
bool RunEffectsEachFrame(CNode2D* node);
bool RunEffectsEachFrame3D(CNode3D* node, CNode3D* other);

// Effect makers; the caller appends the new effect to a node (which then owns it).
// No start or end values; blocking only where the kind forces it.
CEffect* MakeEffect(EEffectKind kind, float duration);
CEffect* MakeInstantEffect(EEffectKind kind);
// `from` and `to` are used for all three components.
CEffect* MakeRangeEffect(EEffectKind kind, float from, float to, float duration, bool blocking,
                         bool pingPong, bool loop);
// A Call effect (the function is called once with null user data) or a SetFrameCallback effect
// (the function becomes the node's per-frame callback). Both always block.
CEffect* MakeCallbackEffect(CEffect::CallFunction callback, float duration, bool pingPong,
                            bool loop);
CEffect* MakeCallbackEffect(CEffect::FrameCallback2D callback, float duration, bool pingPong,
                            bool loop);
CEffect* MakeCallbackEffect(CEffect::FrameCallback3D callback, float duration, bool pingPong,
                            bool loop);

// How a named item is tested and reset.
enum class EItemMode : int32_t {
    Flat = 0,   // a 2D node: hit by its screen rectangle
    Scene = 1,  // a 3D node: hit by the pick ray through the active camera
};

// True when the item (name, index) counts as pressed this frame: it exists, is visible, a left
// press is waiting in g_Input and the press hits it; or, failing that, a simulated press is
// pending for exactly this name and index (the pending press is then used up).
bool IsPressed(const char* name, int32_t index, EItemMode mode);

// Makes (name, index) the pending simulated press, replacing any earlier one.
void SimulatePress(const char* name, int32_t index);
// Drops a pending simulated press (a screen change, a new test).
void ClearSimulatedPress();

// Resets items of one name: from `index` (0 when negative) up to, not including, the item count
// of the name (index -1), |index + 1| (index below -1) or index + 1. Each shows its whole
// picture again (a texture-pack picture keeps its region of the pack), white, without effects,
// frame callback or blink, opaque, at scale 1 and rotation 0. Returns how many items were reset.
int32_t ResetButtons(const char* name, int32_t index, bool visible, EItemMode mode);

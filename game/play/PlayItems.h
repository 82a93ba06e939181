// Small helpers the play states use on the scene's named items. A missing item (a scene built
// without some asset) is skipped: the game plays on without its picture or sound.
#pragma once

#include <cstdint>

class CNode2D;

// The instruction panel's own picture: the bonus games and the prize round load it afresh before
// they write their instructions, so no screen shows another's text.
inline constexpr const char* kInstructionPanelPicture =
    "TexPack.tid>>Instruction-Panel copy(1).tga";

void PlayItemSound(const char* name, int32_t index = 0);
// Starts the sound looping unless it is already playing.
void LoopItemSound(const char* name);
void StopItemSound(const char* name);

// Shows only the left `fraction` (0..1) of the node's picture.
void ShowBarFraction(CNode2D* bar, float fraction);
// Visible, no effects, full size, opaque, white.
void ShowItemPlain(CNode2D* node);

// The group command's reset (hidden, no effects, counter and user slots cleared) for a node or
// a whole 2D group, keeping each picture's region: a texture-pack picture is a region of a
// shared page, and the plain reset would leave the node showing the page's corner instead.
void ResetKeepingPicture(CNode2D* node);
void ResetGroupKeepingPictures(const char* group);

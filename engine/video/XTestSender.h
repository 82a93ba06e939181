// The X pointer sender: the automatic player's clicks as real X input events.
//
// It moves the X server's pointer onto the game's window and presses and releases its left
// button through the server's XTEST extension, so a click reaches the game the way a player's
// does. Logical coordinates are scaled to the window's pixels and made root-relative from the
// window's position at the moment of sending. libXtst is opened at run time, like the other X
// entry points the video device uses, so that nothing of X appears in the engine's headers.
// The window is looked up at each action (the game makes its window after the player is set
// up); without a window on an X server with XTEST the first action fails for good.
#pragma once

#include <memory>
#include <string>

#include "engine/video/PointerSender.h"

// Null, with the reason in `error`, when the system has no XTEST library.
std::unique_ptr<CPointerSender> MakeXTestSender(std::string& error);

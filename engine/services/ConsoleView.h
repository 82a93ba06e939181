// The console on the video device, wired to the engine's services.
//
// On renderer kinds the console is a window of the 3D library's GUI titled "Console", two thirds
// of the screen and centred, with a list box of output lines and an edit box; Enter executes the
// edit box's text. On the plain-window kinds nothing is presented and typed keys edit the
// console's own line (lower-cased on Enter). Escape opens and closes it on every kind; opening
// first keeps a picture of the screen, which "savescreen" writes.
#pragma once

class CVideoDevice;

// Builds the console (Console::Create) for this device; the device must exist.
bool CreateEngineConsole(CVideoDevice& device);
// Removes the console and its hooks.
void DestroyEngineConsole();

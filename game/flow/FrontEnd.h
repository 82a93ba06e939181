// The front end: the options screen, the rules screen and the attract videos.
#pragma once

#include <cstdint>
#include <string>

class CNode2D;

// The attract list: video file names, one a line, in the data folder.
inline constexpr const char* kAttractListFile = "attractlist.txt";

// Runs the front end's frame loop. True when a game was bought (its price already taken through
// the platform); false when no game is wanted or the engine's quit request is set.
bool RunFrontEnd();

// A money amount as the options screen shows it: "\xA3%d.%02d" (pounds and pence, the pound
// sign as the Latin-1 byte), also below one pound.
std::string FrontEndMoneyText(int32_t pence);

// Builds the front-end and rules items and the group "Options2D" during the scene set-up.
void BuildFrontEndItems();
// Clears the parameter blocks the front-end buttons' animations share.
void ClearButtonAnimations();
// Clears the attract state (no video chosen, nothing playing).
void ClearAttractState();
// Per-frame callback of the full-screen video node ("FullScreenVideo#1"): shows each new frame
// of its video ("FullScreenVideo#2").
bool FullScreenVideoFrame(CNode2D* node);

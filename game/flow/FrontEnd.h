// The front end: the screen the cabinet shows between games, until a game is bought.
#pragma once

// The attract list: video file names, one a line, in the data folder.
inline constexpr const char* kAttractListFile = "attractlist.txt";

// Runs the front end's frame loop. True when a game was bought (its price already taken through
// the platform); false when no game is wanted or the engine's quit request is set.
bool RunFrontEnd();

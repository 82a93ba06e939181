// The 2D nodes that game code makes while it runs.
#pragma once

#include <vector>

class CNode2D;

// Owns its nodes. A node leaves the list (and is deleted) through its end-of-life effect or when
// the game scene shuts down.
extern std::vector<CNode2D*> GameNodes2D;

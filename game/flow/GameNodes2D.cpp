/*
 * Defines the shared list that holds the 2D nodes game code creates.
 */
#include "game/flow/GameNodes2D.h"

std::vector<CNode2D*> GameNodes2D;

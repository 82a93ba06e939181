// The 3D board and its 2D night backdrop.
#pragma once

// Builds the board during the scene set-up: the board axis ("Board"), the forty segments, the
// centre and gates in "3DBoard", the sky, trees, moon and lightning in "2DBoard".
void BuildBoard();

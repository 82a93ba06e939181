// Picking of 3D nodes: whether a point of the screen shows a given node.
//
// The ray goes from the active camera through the screen point (in the game's logical
// coordinates, as the input record holds them) and is tested against the node's triangles
// (its mesh, or the camera-facing quad of a rectangle). Hidden nodes are never hit.
#pragma once

#include <cstdint>

class CNode3D;

// True when the ray through (x, y) meets one of the node's triangles; `hit` (optional)
// receives the nearest point met.
bool PickNode3D(const CNode3D* node, int32_t x, int32_t y, float* hit = nullptr);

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

struct SRect;

// The active camera's place, the point it looks at and its vertical field of view (radians);
// false (nothing written) without a 3D renderer or camera.
bool ActiveCameraPose(float position[3], float target[3], float* fieldOfView);

// Projects a world point through the active camera, with the same camera model the pick ray
// uses, into the game's logical screen coordinates. False without a camera or when the point
// lies behind the camera.
bool ProjectPoint3D(const float point[3], int32_t& x, int32_t& y);

// The screen rectangle (logical coordinates, edges included) that holds the node's triangles as
// the active camera sees them now. False for a hidden node, one without geometry, or one
// partly behind the camera.
bool ProjectNode3DBounds(const CNode3D* node, SRect& rect);

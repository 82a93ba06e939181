// A screen on a 3D model: one of the model's materials, found by the name of its texture, whose
// picture is replaced by video frames or by another picture (the television in the scene).
//
// The material's own texture is written in place, scaled to its size, so the model's texture
// coordinates keep working. Needs the 3D renderer; on the other device kinds every call does
// nothing and gives false. Main thread only.
#pragma once

#include <cstdint>

class CNode3D;
class CVideoPlayer;

// When the player holds a new frame, copies it (scaled to fit) into the texture named
// `textureName` of `node` and releases the frame. True when a frame was copied.
bool ShowVideoFrameOnModel(CNode3D* node, const char* textureName, CVideoPlayer& player);

// Copies a picture (an asset path) into that texture, scaled to fit. True when copied.
bool ShowPictureOnModel(CNode3D* node, const char* textureName, const char* picture);

// For the materials of `node` whose texture is named `textureName`: the renderer's material type
// (the 3D library's numbering; 11 is a two-layer reflection), `secondTexture` (an asset path) as
// the second texture, and anisotropic filtering on or off. True when a material changed.
bool SetModelScreenLayers(CNode3D* node, const char* textureName, int32_t materialType,
                          const char* secondTexture, bool anisotropic);

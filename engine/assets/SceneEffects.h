// Scene effects: timed camera flights, self-removing particle bursts, material colouring of a
// 3D node chosen by texture name, and drawing a picture (or part of one) into a 2D node.
//
// Camera moves, bursts and colouring need the 3D renderer (on other device kinds they make
// nothing and report false); drawing into a 2D node works on every kind. g_SceneEffects keeps
// the running camera moves; the caller holds each as an opaque handle, which the call that
// ends the move clears. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Eng.h"

class CNode2D;
class CNode3D;

class CSceneEffects {
public:
    struct SCameraMove;
    using CameraMove = SCameraMove*;

    CSceneEffects();
    ~CSceneEffects();
    CSceneEffects(const CSceneEffects&) = delete;
    CSceneEffects& operator=(const CSceneEffects&) = delete;

    // Flies the active camera to `position`, looking at `target`, with the field of view
    // (radians), over `seconds` after waiting `delay` seconds. Null without a 3D renderer.
    CameraMove StartCameraMove(const float position[3], const float target[3], float fieldOfView,
                               float seconds, float delay);
    // Once per frame: true while the move waits or runs; false when it has finished (the move
    // is freed and the handle cleared) or for a null handle.
    bool UpdateCameraMove(CameraMove& handle);
    // Ends the move now; with `applyEnd` the camera first takes every move's end value.
    // False for a null handle.
    bool StopCameraMove(CameraMove& handle, bool applyEnd);

    size_t RunningMoves() const { return m_Moves.size(); }

private:
    std::vector<std::unique_ptr<SCameraMove>> m_Moves;
};

extern CSceneEffects g_SceneEffects;

// A short-lived particle system (sparks of `texture` from a sphere about `centre`, moving
// with `parent` when one is given) that removes itself `maxLife` ms after creation. False
// without a 3D renderer. Nothing to free.
bool AddParticleBurst(const char* texture, const float centre[3], CNode3D* parent,
                      float particleWidth, float particleHeight, uint32_t maxPerSecond,
                      int32_t maxAngle, const float direction[3], uint32_t minLife,
                      uint32_t maxLife, const float gravity[3]);

// A particle system with a box emitter that rises from a point (smoke from a chimney, say),
// fading to `fadeColour` over `fadeMs` and removing itself `removeAfterMs` ms after creation.
// Every value is chosen by the caller, so the game's own random draws decide its look; the
// renderer only scatters the particles inside these limits.
struct SParticleEmitter {
    float position[3] = {0.0f, 0.0f, 0.0f};  // of the system, in the parent's space
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};  // units per millisecond
    uint32_t minPerSecond = 0;
    uint32_t maxPerSecond = 0;
    uint32_t minStartColour = 0xFF000000u;  // ARGB
    uint32_t maxStartColour = 0xFFFFFFFFu;
    uint32_t minLife = 1000;  // ms
    uint32_t maxLife = 1000;
    int32_t maxAngle = 0;  // degrees of spread
    float particleSize = 1.0f;
    uint32_t fadeColour = 0xFF000000u;
    uint32_t fadeMs = 1000;
    bool additive = true;  // added to what lies behind (else blended by vertex alpha)
    uint32_t removeAfterMs = 1000;
};
// False without a 3D renderer. Nothing to free.
bool AddParticleEmitter(const char* texture, CNode3D* parent, const SParticleEmitter& emitter);

// Sets lighting and the given colours (ARGB) on every material of `node` whose named textures
// all begin with `texturePrefix` (any case; null takes every material). True when at least
// one material changed.
bool SetMaterialColours(CNode3D* node, bool lighting, const char* texturePrefix,
                        std::optional<uint32_t> specular, std::optional<uint32_t> emissive,
                        std::optional<uint32_t> diffuse, std::optional<uint32_t> ambient);

// Turns anisotropic texture filtering on or off for materials first..last of `node` (inclusive;
// last -1 means to the last material). True when at least one material changed.
bool SetAnisotropicFilter(CNode3D* node, int32_t first, int32_t last, bool on);

// Copies `source` of the picture (null: all of it) into the node's picture at (x, y), magenta
// pixels left out. Anchor 0 centres the picture on the point, 1 puts its top-left corner
// there, 2 moves it right by its width and down by its height, 3 down, 4 right. A texture
// pack member stored turned is copied upright.
bool DrawPictureOntoNode(const char* picture, const SRect* source, CNode2D* node, int32_t x,
                         int32_t y, int32_t anchor);

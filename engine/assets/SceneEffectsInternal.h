// Engine-only forms of the scene effects, on the renderer's own scene nodes. Game code uses
// the CNode3D forms of SceneEffects.h.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/assets/SceneEffects.h"

namespace irr::scene {
class ISceneNode;
class IParticleSystemSceneNode;
}  // namespace irr::scene

// AddParticleBurst on a scene node; gives the particle system (null without a 3D renderer),
// which the caller never frees.
irr::scene::IParticleSystemSceneNode* AddParticleBurstNode(
    const char* texture, const float centre[3], irr::scene::ISceneNode* parent, float particleWidth,
    float particleHeight, uint32_t maxPerSecond, int32_t maxAngle, const float direction[3],
    uint32_t minLife, uint32_t maxLife, const float gravity[3]);

// SetMaterialColours on a scene node.
bool SetSceneNodeMaterialColours(irr::scene::ISceneNode* node, bool lighting,
                                 const char* texturePrefix, std::optional<uint32_t> specular,
                                 std::optional<uint32_t> emissive, std::optional<uint32_t> diffuse,
                                 std::optional<uint32_t> ambient);

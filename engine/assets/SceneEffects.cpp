// Camera flights, particle bursts and material colours on the 3D scene.
#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneEffectsInternal.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/video/IrrlichtInclude.h"

#include "engine/assets/ArchivePaths.h"
#include "engine/core/EngineClock.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

// The one CSceneEffects instance; its vector owns every camera move that is still running, and
// destroying it frees any move a caller never finished or stopped.
CSceneEffects g_SceneEffects;

namespace {

// Effect kinds passed to CEffect::Create: position and target flights use kStraightLine, the field
// of view kAxisLine.
constexpr int32_t kStraightLine = 1;
constexpr int32_t kAxisLine = 7;
// Radius of the sphere that AddParticleBurstNode's sparks are emitted from.
constexpr float kBurstRadius = 2.0f;
// Time over which burst particles fade to transparent black.
constexpr irr::u32 kFadeOutMs = 1000;

// Null when the device is not the 3D renderer or it has no scene; every camera call gives up on
// null.
irr::scene::ICameraSceneNode* ActiveCamera() {
    if (!g_VideoDevice.IsRenderer() || RendererScene() == nullptr) {
        return nullptr;
    }
    return RendererScene()->getActiveCamera();
}

// Removes its node a fixed time after creation, on the engine clock (the renderer's own timer
// does not follow virtual time).
class CRemoveAfter : public irr::scene::ISceneNodeAnimator {
public:
    // The start time is taken here, so the life counts from when the animator is made, not from
    // its first animateNode call.
    CRemoveAfter(irr::scene::ISceneManager* scene, uint32_t lifeMs)
        : m_Scene(scene), m_Start(EngineClock::TickCount()), m_Life(lifeMs) {}

    void animateNode(irr::scene::ISceneNode* node, irr::u32) override {
        // The unsigned subtraction still gives the right elapsed time when TickCount wraps; m_Done
        // makes sure the node is queued for deletion only once, and hasFinished reports it from
        // then on.
        if (!m_Done && EngineClock::TickCount() - m_Start >= m_Life) {
            m_Done = true;
            m_Scene->addToDeletionQueue(node);
        }
    }
    irr::scene::ISceneNodeAnimator* createClone(irr::scene::ISceneNode*,
                                                irr::scene::ISceneManager* scene) override {
        // A clone starts its own full life from now rather than inheriting the time left, and
        // keeps this scene when none is given.
        return new CRemoveAfter(scene != nullptr ? scene : m_Scene, m_Life);
    }
    irr::scene::ESCENE_NODE_ANIMATOR_TYPE getType() const override {
        return irr::scene::ESNAT_DELETION;
    }
    bool hasFinished() const override { return m_Done; }

private:
    irr::scene::ISceneManager* m_Scene;
    uint32_t m_Start;
    uint32_t m_Life;
    bool m_Done = false;
};

}  // namespace

// Owned by CSceneEffects::m_Moves through a unique_ptr, so the raw handle keeps pointing at it
// while the vector grows, until StopCameraMove erases it.
struct CSceneEffects::SCameraMove {
    CTimer delay;
    // Position, target and field of view; the field of view rides in the first component.
    std::unique_ptr<CEffect> moves[3];
    // A single keyframe is never stepped past: remember that it has been applied.
    bool singleApplied[3] = {false, false, false};
};

namespace {

// Whether the channel still has a step to take: a null effect or one with no keyframes is done, a
// single keyframe counts until it has been applied once, and otherwise it runs while Index is
// below the keyframe count (three keyframes with Index 3 are done).
bool Ahead(const CEffect* effect, bool singleApplied) {
    if (effect == nullptr) {
        return false;
    }
    const size_t count = effect->Keyframes().size();
    if (count == 0) {
        return false;
    }
    if (count == 1) {
        return !singleApplied;
    }
    return static_cast<size_t>(effect->Index()) < count;
}

// `which` picks the channel: 0 is position, 1 target, and anything else the field of view taken
// from value[0]. After a position change the absolute transform is refreshed straight away rather
// than at the scene's next update.
void Apply(irr::scene::ICameraSceneNode* camera, int which, const float* value) {
    const irr::core::vector3df v(value[0], value[1], value[2]);
    switch (which) {
        case 0:
            camera->setPosition(v);
            camera->updateAbsolutePosition();
            break;
        case 1:
            camera->setTarget(v);
            break;
        default:
            camera->setFOV(value[0]);
            break;
    }
}

}  // namespace

CSceneEffects::CSceneEffects() = default;
CSceneEffects::~CSceneEffects() = default;

CSceneEffects::CameraMove CSceneEffects::StartCameraMove(const float position[3],
                                                         const float target[3], float fieldOfView,
                                                         float seconds, float delay) {
    // Every flight starts from where the camera is now: its current position, target and field of
    // view are the start values of the three effects, each running to the requested value over
    // `seconds`. A channel whose effect CEffect::Create does not make is treated by Ahead as
    // already finished.
    irr::scene::ICameraSceneNode* camera = ActiveCamera();
    if (camera == nullptr || position == nullptr || target == nullptr) {
        return nullptr;
    }
    auto move = std::make_unique<SCameraMove>();
    move->delay.Start(delay, 0, true);
    const irr::core::vector3df from = camera->getPosition();
    const irr::core::vector3df look = camera->getTarget();
    const float fromPosition[3] = {from.X, from.Y, from.Z};
    const float fromTarget[3] = {look.X, look.Y, look.Z};
    const float fromView[3] = {camera->getFOV(), 0.0f, 0.0f};
    const float toView[3] = {fieldOfView, 0.0f, 0.0f};
    move->moves[0].reset(CEffect::Create(kStraightLine, fromPosition, position, seconds));
    move->moves[1].reset(CEffect::Create(kStraightLine, fromTarget, target, seconds));
    move->moves[2].reset(CEffect::Create(kAxisLine, fromView, toView, seconds));
    m_Moves.push_back(std::move(move));
    return m_Moves.back().get();
}

// Each call takes one step on every channel that is still ahead and puts its value on the camera.
// Once no channel is ahead, the move is stopped without applying end values and the handle is
// cleared. With no active camera the call reports false, but the move stays in m_Moves and the
// handle is kept.
bool CSceneEffects::UpdateCameraMove(CameraMove& handle) {
    irr::scene::ICameraSceneNode* camera = ActiveCamera();
    if (handle == nullptr || camera == nullptr) {
        return false;
    }
    // A flight without a delay starts stepping at once; a timer of no period only counts as
    // run out on the frame after its start.
    if (handle->delay.GetPeriod() > 0.0f && !handle->delay.HasElapsed()) {
        // Still waiting for the delay: nothing is applied yet.
        return true;
    }
    bool busy = false;
    for (int i = 0; i < 3; ++i) {
        CEffect* effect = handle->moves[i].get();
        if (!Ahead(effect, handle->singleApplied[i])) {
            continue;
        }
        busy = true;
        Apply(camera, i, effect->Step());
        // Step does not move a single-keyframe effect past that keyframe, so the flag is what lets
        // Ahead report it finished on the next frame.
        if (effect->Keyframes().size() == 1) {
            handle->singleApplied[i] = true;
        }
    }
    if (busy) {
        return true;
    }
    // Clears `handle` through its reference, so the caller sees null after the final update.
    StopCameraMove(handle, false);
    return false;
}

bool CSceneEffects::StopCameraMove(CameraMove& handle, bool applyEnd) {
    if (handle == nullptr) {
        return false;
    }
    irr::scene::ICameraSceneNode* camera = ActiveCamera();
    // Each channel's last keyframe is its requested end value, so the camera lands where the
    // flight would have ended. Without a camera the values are skipped, but the move is still
    // freed.
    if (applyEnd && camera != nullptr) {
        for (int i = 0; i < 3; ++i) {
            const CEffect* effect = handle->moves[i].get();
            if (effect != nullptr && !effect->Keyframes().empty()) {
                Apply(camera, i, effect->Keyframes().back().data());
            }
        }
    }
    // The match is by address only; a handle that is not in m_Moves leaves the vector as it is,
    // yet is still cleared and reported as true.
    const auto found = std::find_if(m_Moves.begin(), m_Moves.end(),
                                    [&handle](const auto& move) { return move.get() == handle; });
    if (found != m_Moves.end()) {
        m_Moves.erase(found);
    }
    handle = nullptr;
    return true;
}

irr::scene::IParticleSystemSceneNode* AddParticleBurstNode(
    const char* texture, const float centre[3], irr::scene::ISceneNode* parent, float particleWidth,
    float particleHeight, uint32_t maxPerSecond, int32_t maxAngle, const float direction[3],
    uint32_t minLife, uint32_t maxLife, const float gravity[3]) {
    // Without pictures the scene is never drawn, so it never animates: the system would never
    // remove itself. Nobody would see it either.
    irr::scene::ISceneManager* scene =
        g_VideoDevice.IsRenderer() && !g_VideoDevice.PicturesOff() ? RendererScene() : nullptr;
    // Null when the device is not the renderer, pictures are off, or there is no scene.
    if (scene == nullptr) {
        return nullptr;
    }
    using irr::core::vector3df;
    // A null array becomes the zero vector, so centre, direction and gravity may each be left out.
    const auto vec = [](const float* v) {
        return v != nullptr ? vector3df(v[0], v[1], v[2]) : vector3df(0.0f, 0.0f, 0.0f);
    };
    // The system is made at the origin under the scene root and reparented afterwards, so the
    // sphere at `centre` lies in the parent's space when a parent is given.
    irr::scene::IParticleSystemSceneNode* system = scene->addParticleSystemSceneNode(
        false, nullptr, -1, vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(1, 1, 1));
    if (system == nullptr) {
        return nullptr;
    }
    if (parent != nullptr) {
        system->setParent(parent);
    }
    const irr::core::dimension2df size(particleWidth, particleHeight);
    system->setParticleSize(size);
    irr::scene::IParticleEmitter* emitter = system->createSphereEmitter(
        vec(centre), kBurstRadius, vec(direction), 0, maxPerSecond, irr::video::SColor(0, 0, 0, 0),
        irr::video::SColor(0, 255, 255, 255), minLife, maxLife, maxAngle, size, size);
    system->setEmitter(emitter);
    // setEmitter and addAffector keep their own references, so this function drops the ones it got
    // from create.
    emitter->drop();
    irr::scene::IParticleAffector* fade =
        system->createFadeOutParticleAffector(irr::video::SColor(0, 0, 0, 0), kFadeOutMs);
    system->addAffector(fade);
    fade->drop();
    const vector3df pull = vec(gravity);
    // A gravity affector is added only for a non-zero pull. It reaches full force after half the
    // longest particle life: a maxLife of 800 gives 400 ms.
    if (pull.X != 0.0f || pull.Y != 0.0f || pull.Z != 0.0f) {
        irr::scene::IParticleAffector* fall = system->createGravityAffector(pull, maxLife / 2);
        system->addAffector(fall);
        fall->drop();
    }
    system->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    irr::video::ITexture* picture = nullptr;
    // With no texture name or no driver, the system is drawn without a texture.
    if (texture != nullptr && RendererDriver() != nullptr) {
        picture = RendererDriver()->getTexture(ResolveAssetPath(texture));
    }
    system->setMaterialTexture(0, picture);
    system->setMaterialType(irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
    // The whole system is removed maxLife ms after it is made, measured on the engine clock.
    auto* remover = new CRemoveAfter(scene, maxLife);
    system->addAnimator(remover);
    remover->drop();
    system->setRotation(vector3df(0.0f, 0.0f, 1.0f));
    return system;
}

namespace {

// A material is skipped when one of its named textures does not begin with the prefix.
bool MaterialTaken(const irr::video::SMaterial& material, const char* prefix) {
    // A null prefix takes every material. Empty layers and textures without a name are not
    // checked, so a material with no named texture is always taken. With prefix "wall", textures
    // "Wall_01.png" and an unnamed one pass, while "floor.png" skips the material.
    if (prefix == nullptr) {
        return true;
    }
    const size_t length = std::strlen(prefix);
    for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer) {
        const irr::video::ITexture* texture = material.getTexture(layer);
        if (texture == nullptr) {
            continue;
        }
        const std::string name = CNode3DInternal::TextureName(texture);
        if (name.empty()) {
            continue;
        }
        // A name shorter than the prefix can never match, so it is refused before the compare.
        if (name.size() < length || strncasecmp(name.c_str(), prefix, length) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool AddParticleBurst(const char* texture, const float centre[3], CNode3D* parent,
                      float particleWidth, float particleHeight, uint32_t maxPerSecond,
                      int32_t maxAngle, const float direction[3], uint32_t minLife,
                      uint32_t maxLife, const float gravity[3]) {
    // Resolves the CNode3D to its scene node and reports only whether a system was made.
    irr::scene::ISceneNode* holder =
        parent != nullptr ? CNode3DInternal::SceneNode(*parent) : nullptr;
    return AddParticleBurstNode(texture, centre, holder, particleWidth, particleHeight,
                                maxPerSecond, maxAngle, direction, minLife, maxLife,
                                gravity) != nullptr;
}

bool AddParticleEmitter(const char* texture, CNode3D* parent, const SParticleEmitter& spec) {
    // On a renderer with pictures off, the call reports success and makes nothing. On a device
    // that is not the renderer, or with no scene, it reports false.
    if (g_VideoDevice.IsRenderer() && g_VideoDevice.PicturesOff()) {
        return true;  // never drawn and never animated away: see AddParticleBurstNode
    }
    irr::scene::ISceneManager* scene = g_VideoDevice.IsRenderer() ? RendererScene() : nullptr;
    if (scene == nullptr) {
        return false;
    }
    using irr::core::vector3df;
    // Unlike the burst, this vec takes no null arrays; every array lives in the spec.
    const auto vec = [](const float* v) { return vector3df(v[0], v[1], v[2]); };
    irr::scene::ISceneNode* holder =
        parent != nullptr ? CNode3DInternal::SceneNode(*parent) : nullptr;
    // The system is made directly under the holder at spec.position, so the box is placed relative
    // to that point.
    irr::scene::IParticleSystemSceneNode* system = scene->addParticleSystemSceneNode(
        false, holder, -1, vec(spec.position), vector3df(0, 0, 0), vector3df(1, 1, 1));
    if (system == nullptr) {
        return false;
    }
    const irr::core::dimension2df size(spec.particleSize, spec.particleSize);
    system->setParticleSize(size);
    irr::scene::IParticleEmitter* emitter = system->createBoxEmitter(
        irr::core::aabbox3df(vec(spec.boxMin), vec(spec.boxMax)), vec(spec.direction),
        spec.minPerSecond, spec.maxPerSecond, irr::video::SColor(spec.minStartColour),
        irr::video::SColor(spec.maxStartColour), spec.minLife, spec.maxLife, spec.maxAngle, size,
        size);
    system->setEmitter(emitter);
    emitter->drop();
    irr::scene::IParticleAffector* fade =
        system->createFadeOutParticleAffector(irr::video::SColor(spec.fadeColour), spec.fadeMs);
    system->addAffector(fade);
    fade->drop();
    system->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    // Depth writes are turned off so overlapping transparent particles do not cut each other out.
    system->setMaterialFlag(irr::video::EMF_ZWRITE_ENABLE, false);
    irr::video::ITexture* picture = nullptr;
    if (texture != nullptr && RendererDriver() != nullptr) {
        picture = RendererDriver()->getTexture(ResolveAssetPath(texture));
    }
    system->setMaterialTexture(0, picture);
    system->setMaterialType(spec.additive ? irr::video::EMT_TRANSPARENT_ADD_COLOR
                                          : irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
    // Removal follows spec.removeAfterMs on the engine clock, independent of the particle lives.
    auto* remover = new CRemoveAfter(scene, spec.removeAfterMs);
    system->addAnimator(remover);
    remover->drop();
    return true;
}

bool SetMaterialColours(CNode3D* node, bool lighting, const char* texturePrefix,
                        std::optional<uint32_t> specular, std::optional<uint32_t> emissive,
                        std::optional<uint32_t> diffuse, std::optional<uint32_t> ambient) {
    // A null node reports false without touching anything.
    return node != nullptr &&
           SetSceneNodeMaterialColours(CNode3DInternal::SceneNode(*node), lighting, texturePrefix,
                                       specular, emissive, diffuse, ambient);
}

bool SetSceneNodeMaterialColours(irr::scene::ISceneNode* node, bool lighting,
                                 const char* texturePrefix, std::optional<uint32_t> specular,
                                 std::optional<uint32_t> emissive, std::optional<uint32_t> diffuse,
                                 std::optional<uint32_t> ambient) {
    if (node == nullptr || !g_VideoDevice.IsRenderer()) {
        return false;
    }
    // Every taken material gets `lighting`, even when no colour is given, and only the colours
    // that are present overwrite the old ones. So the result is true whenever any material passed
    // the prefix test.
    bool changed = false;
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i) {
        irr::video::SMaterial& material = node->getMaterial(i);
        if (!MaterialTaken(material, texturePrefix)) {
            continue;
        }
        material.Lighting = lighting;
        if (specular) {
            material.SpecularColor = irr::video::SColor(*specular);
        }
        if (emissive) {
            material.EmissiveColor = irr::video::SColor(*emissive);
        }
        if (diffuse) {
            material.DiffuseColor = irr::video::SColor(*diffuse);
        }
        if (ambient) {
            material.AmbientColor = irr::video::SColor(*ambient);
        }
        changed = true;
    }
    return changed;
}

bool SetAnisotropicFilter(CNode3D* piece, int32_t first, int32_t last, bool on) {
    irr::scene::ISceneNode* node = piece != nullptr ? CNode3DInternal::SceneNode(*piece) : nullptr;
    // A negative `first` is refused. A negative `last`, or one past the end, means the last
    // material: with 4 materials, first 1 and last 9 set materials 1 to 3. A node without
    // materials, or a first past the end, runs no loop and reports false.
    if (node == nullptr || !g_VideoDevice.IsRenderer() || first < 0) {
        return false;
    }
    const int32_t count = static_cast<int32_t>(node->getMaterialCount());
    const int32_t end = last < 0 || last >= count ? count - 1 : last;
    bool changed = false;
    for (int32_t i = first; i <= end; ++i) {
        node->getMaterial(static_cast<irr::u32>(i)).setFlag(irr::video::EMF_ANISOTROPIC_FILTER, on);
        changed = true;
    }
    return changed;
}

// CSceneLights on Irrlicht's light scene nodes, with fades stepped from the frame cycle.
#include "engine/assets/SceneLights.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

using irr::scene::ILightSceneNode;

struct CSceneLights::Light {
    std::string group;
    std::string instance;
    bool hasInstance = false;
    ILightSceneNode* node = nullptr;
    bool running = false;
    Track track{};
    int stepIndex = 0;
    uint64_t nextStepMs = 0;
    int stepIntervalMs = 40;
    uint32_t lastFrame = 0;
};

namespace {

// The stored name, over its own length, equals the beginning of the given one (ignoring case).
bool Matches(const std::string& stored, const char* given) {
    return given == nullptr || strncasecmp(stored.c_str(), given, stored.size()) == 0;
}

uint64_t NowMs() {
    return EngineClock::Now() / 1'000'000ull;
}

}  // namespace

CSceneLights g_SceneLights;

CSceneLights::CSceneLights() = default;

CSceneLights::~CSceneLights() {
    Detach();
}

void CSceneLights::Attach(irr::scene::ISceneManager* scene, std::function<uint32_t()> frameNumber,
                          int frameRate) {
    Detach();
    if (scene == nullptr) {
        return;
    }
    m_Scene = scene;
    m_FrameNumber = std::move(frameNumber);
    m_FrameRate = frameRate > 0 ? frameRate : 25;
}

bool CSceneLights::Attach(CVideoDevice& device) {
    Attach(
        device.IsRenderer() ? RendererScene(device) : nullptr,
        [&device] { return static_cast<uint32_t>(device.FrameCounter()); }, device.FrameRate());
    if (m_Scene == nullptr) {
        return false;
    }
    m_Device = &device;
    m_Stepped = std::make_shared<bool>(true);
    // The service ends with the device's renderer, whose scene holds the lights.
    device.SetFrameService(
        this,
        [this, stepped = m_Stepped] {
            if (*stepped) {
                Update();
            }
        },
        true);
    return true;
}

void CSceneLights::Detach() {
    // The device may be gone already (at exit): it is not touched, its service just stops.
    if (m_Stepped) {
        *m_Stepped = false;
        m_Stepped.reset();
    }
    m_Device = nullptr;
    m_Lights.clear();  // the nodes belong to the scene
    m_Scene = nullptr;
}

template <typename F>
bool CSceneLights::ForEachMatch(const char* group, const char* instance, F action) {
    if (m_Scene == nullptr) {
        return false;
    }
    bool any = false;
    for (auto& light : m_Lights) {
        if (Matches(light->group, group) &&
            (!light->hasInstance || Matches(light->instance, instance))) {
            action(*light);
            any = true;
        }
    }
    return any;
}

bool CSceneLights::AddLight(const char* group, const char* instance, const float position[3],
                            const float colour[4], float radius, int32_t type) {
    if (m_Scene == nullptr || group == nullptr || position == nullptr || colour == nullptr) {
        return false;
    }
    if (ForEachMatch(group, instance, [](Light&) {})) {
        return false;
    }
    ILightSceneNode* node = m_Scene->addLightSceneNode(
        nullptr, irr::core::vector3df(position[0], position[1], position[2]),
        irr::video::SColorf(colour[0], colour[1], colour[2], colour[3]), radius);
    if (node == nullptr) {
        return false;
    }
    irr::video::SLight& data = node->getLightData();
    data.Type = static_cast<irr::video::E_LIGHT_TYPE>(type);
    data.CastShadows = true;
    node->setVisible(true);
    auto light = std::make_unique<Light>();
    light->group = group;
    light->hasInstance = instance != nullptr;
    light->instance = instance != nullptr ? instance : "";
    light->node = node;
    m_Lights.push_back(std::move(light));
    return true;
}

bool CSceneLights::Show(const char* group, const char* instance) {
    return ForEachMatch(group, instance, [](Light& l) { l.node->setVisible(true); });
}

bool CSceneLights::Hide(const char* group, const char* instance) {
    return ForEachMatch(group, instance, [](Light& l) { l.node->setVisible(false); });
}

bool CSceneLights::SetPosition(const char* group, const char* instance, const float position[3]) {
    if (position == nullptr) {
        return false;
    }
    return ForEachMatch(group, instance, [&](Light& l) {
        l.node->setPosition(irr::core::vector3df(position[0], position[1], position[2]));
    });
}

bool CSceneLights::SetAmbientColour(const char* group, const char* instance, float red, float green,
                                    float blue, float alpha) {
    return ForEachMatch(group, instance, [&](Light& l) {
        l.node->getLightData().AmbientColor = irr::video::SColorf(red, green, blue, alpha);
    });
}

bool CSceneLights::SetParent(const char* group, const char* instance, CNode3D* node) {
    irr::scene::ISceneNode* parent = node != nullptr ? CNode3DInternal::SceneNode(*node) : nullptr;
    if (parent == nullptr && m_Scene != nullptr) {
        parent = m_Scene->getRootSceneNode();
    }
    return ForEachMatch(group, instance, [&](Light& l) { l.node->setParent(parent); });
}

void CSceneLights::BuildTrack(const float from[3], const float to[3], float steps, Track& track) {
    // A ramp of `steps` entries (one per frame; a fade shorter than a frame is a single step),
    // entry k being from + k x (to - from) / steps, the last one exactly the target. Each entry
    // is computed from its index, not by adding up steps: summed floats lose the count (0 to 1
    // over 48 steps would take 49) and drift from the ramp.
    // Long fades are cut: 510 ramp entries, then the target as the 511th.
    const double frames = std::max(static_cast<double>(steps), 0.0);
    const int entries = std::clamp(static_cast<int>(std::ceil(frames - 1e-4)), 1, kTrackLength - 1);
    const double divisor = std::max(std::floor(frames + 1e-4), 1.0);
    for (int c = 0; c < 3; ++c) {
        auto& channel = track[static_cast<size_t>(c)];
        channel.fill(kTrackEnd);
        if (from[c] == to[c]) {
            continue;  // an unchanged channel gets no entries
        }
        const double increment = (static_cast<double>(to[c]) - from[c]) / divisor;
        for (int k = 0; k < entries - 1; ++k) {
            channel[static_cast<size_t>(k)] = static_cast<float>(from[c] + k * increment);
        }
        channel[static_cast<size_t>(entries - 1)] = to[c];
    }
}

int32_t CSceneLights::FadeColour(const char* group, const char* instance, const float from[4],
                                 const float to[4], float seconds) {
    if (m_Scene == nullptr || group == nullptr || from == nullptr || to == nullptr) {
        return 0;
    }
    // The display's rate when the fade starts (the game may set it after attaching).
    const int rate =
        m_Device != nullptr && m_Device->FrameRate() > 0 ? m_Device->FrameRate() : m_FrameRate;
    int32_t started = 0;
    for (auto& lightPtr : m_Lights) {
        Light& light = *lightPtr;
        if (light.group != group || (instance != nullptr && light.instance != instance)) {
            continue;
        }
        // A running fade is replaced: steps happen only in Update, on this thread, so there is
        // nothing to wait for.
        BuildTrack(from, to, static_cast<float>(rate) * seconds, light.track);
        light.stepIntervalMs = 1000 / rate;
        light.node->getLightData().DiffuseColor =
            irr::video::SColorf(from[0], from[1], from[2], from[3]);
        light.lastFrame = m_FrameNumber ? m_FrameNumber() : 0;
        light.stepIndex = 0;
        light.nextStepMs = 0;
        // A fade to the colour it starts from has no steps: it is over at once.
        light.running = light.track[0][0] != kTrackEnd || light.track[1][0] != kTrackEnd ||
                        light.track[2][0] != kTrackEnd;
        ++started;
    }
    return started;
}

void CSceneLights::Step(Light& light, uint64_t nowMs) {
    if (!light.running || nowMs < light.nextStepMs) {
        return;
    }
    const uint32_t frame = m_FrameNumber ? m_FrameNumber() : 0;
    if (frame == light.lastFrame) {
        return;  // no new frame drawn since the last step
    }
    light.lastFrame = frame;
    irr::video::SColorf& diffuse = light.node->getLightData().DiffuseColor;
    float* channels[3] = {&diffuse.r, &diffuse.g, &diffuse.b};
    for (size_t c = 0; c < 3; ++c) {
        const float value = light.track[c][static_cast<size_t>(light.stepIndex)];
        if (value != kTrackEnd) {
            *channels[c] = value;
        }
    }
    ++light.stepIndex;
    // The fade ends with its last step, so it runs for exactly as many frames as it has steps.
    bool more = false;
    for (size_t c = 0; c < 3 && light.stepIndex < kTrackLength; ++c) {
        more = more || light.track[c][static_cast<size_t>(light.stepIndex)] != kTrackEnd;
    }
    light.running = more;
    light.nextStepMs = nowMs + static_cast<uint64_t>(light.stepIntervalMs);
}

void CSceneLights::Update() {
    if (m_Scene == nullptr) {
        return;
    }
    const uint64_t now = NowMs();
    for (auto& light : m_Lights) {
        Step(*light, now);
    }
}

ILightSceneNode* CSceneLights::Node(size_t i) const {
    return i < m_Lights.size() ? m_Lights[i]->node : nullptr;
}

bool CSceneLights::IsFading(size_t i) const {
    return i < m_Lights.size() && m_Lights[i]->running;
}

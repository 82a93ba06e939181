// CSceneLights on Irrlicht's light scene nodes, with the fade thread.
#include "engine/assets/SceneLights.h"

#include <strings.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"

using irr::scene::ILightSceneNode;

// One entry per AddLight. The fade thread reads the track fields only while `running` is set;
// FadeColour rewrites them only after `running` has gone false, which is why the two flags are
// atomic.
struct CSceneLights::Light {
    std::string group;
    std::string instance;
    bool hasInstance = false;
    ILightSceneNode* node = nullptr;
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> running{false};
    Track track{};
    int stepIndex = 0;
    uint64_t nextStepMs = 0;
    int stepIntervalMs = 40;
    uint32_t lastFrame = 0;
};

namespace {

// The stored name, over its own length, equals the beginning of the given one (ignoring case).
bool Matches(const std::string& stored, const char* given) {
    // A null name matches every light. Otherwise the compare runs over the stored length only:
    // stored "lamp" matches "LAMP2", but not "la", which ends before four characters.
    return given == nullptr || strncasecmp(stored.c_str(), given, stored.size()) == 0;
}

uint64_t NowMs() {
    // Divides the engine clock by 1 000 000 to give milliseconds.
    return EngineClock::Now() / 1'000'000ull;
}

}  // namespace

CSceneLights::CSceneLights() = default;

CSceneLights::~CSceneLights() {
    // Stops and joins the fade thread before the lights it steps are freed.
    Detach();
}

void CSceneLights::Attach(irr::scene::ISceneManager* scene, std::function<uint32_t()> frameNumber,
                          int frameRate) {
    // Detaching first lets a second Attach replace the scene and thread; with a null scene the
    // object stays detached. A frame rate of zero or less becomes 25.
    Detach();
    if (scene == nullptr) {
        return;
    }
    m_Scene = scene;
    m_FrameNumber = std::move(frameNumber);
    m_FrameRate = frameRate > 0 ? frameRate : 25;
    m_StopThread = false;
    m_Thread = std::thread(&CSceneLights::FadeThread, this);
    // The thread reports that it runs before the lights are used (bounded wait).
    for (int i = 0; i < 5000 && !m_ThreadRunning.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CSceneLights::Detach() {
    // The thread is joined before the list is cleared, so it is never stepping a light that is
    // being freed. The nodes themselves stay in the scene.
    m_StopThread = true;
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    m_ThreadRunning = false;
    m_Lights.clear();  // the nodes belong to the scene
    m_Scene = nullptr;
}

template <typename F>
bool CSceneLights::ForEachMatch(const char* group, const char* instance, F action) {
    // Matching uses the prefix rule of Matches. A light added without an instance matches any
    // instance; the result tells whether any light matched.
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
    // Any existing light that matches the new names makes the add fail, so names are not
    // duplicated.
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
    // The int `type` is cast straight to Irrlicht's light type; every light is made visible and
    // casts shadows.
    data.CastShadows = true;
    node->setVisible(true);
    auto light = std::make_unique<Light>();
    light->group = group;
    light->hasInstance = instance != nullptr;
    light->instance = instance != nullptr ? instance : "";
    light->node = node;
    // The fade thread walks m_Lights under this mutex, so the append takes it too.
    std::lock_guard<std::mutex> lock(m_ListMutex);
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

bool CSceneLights::SetParent(const char* group, const char* instance,
                             irr::scene::ISceneNode* node) {
    // A light without a parent hangs on the scene's root: the 3D library deletes a node whose
    // parent is set to none.
    irr::scene::ISceneNode* parent =
        node != nullptr || m_Scene == nullptr ? node : m_Scene->getRootSceneNode();
    return ForEachMatch(group, instance, [&](Light& l) { l.node->setParent(parent); });
}

void CSceneLights::BuildTrack(const float from[3], const float to[3], float steps, Track& track) {
    // Each colour channel gets values from `from` toward `to`, its last written entry forced to
    // exactly `to`, and kTrackEnd after it. From 0 to 1 in 4 steps gives 0, 0.25, 0.5, 1. A
    // channel with no change, or steps of zero or less, stays all kTrackEnd, and Step then leaves
    // it alone.
    for (int c = 0; c < 3; ++c) {
        auto& channel = track[static_cast<size_t>(c)];
        channel.fill(kTrackEnd);
        const float d = std::fabs(to[c] - from[c]);
        if (d == 0.0f || steps <= 0.0f) {
            continue;
        }
        const float step = d / steps;
        const int n = static_cast<int>(d / step);
        if (n <= 0) {
            continue;
        }
        const float increment = (to[c] - from[c]) / static_cast<float>(n);
        float value = from[c];
        float sum = 0.0f;
        int i = 0;
        while (sum < d) {
            channel[static_cast<size_t>(i)] = value;
            // The index stops at the last slot, so a fade longer than the track keeps overwriting
            // that slot.
            if (i < kTrackLength - 1) {
                ++i;
            }
            value += increment;
            sum += step;
        }
        channel[static_cast<size_t>(i - 1)] = to[c];
        for (int k = i; k < kTrackLength; ++k) {
            channel[static_cast<size_t>(k)] = kTrackEnd;
        }
    }
}

int32_t CSceneLights::FadeColour(const char* group, const char* instance, const float from[4],
                                 const float to[4], float seconds) {
    // Unlike ForEachMatch, names are compared exactly here, and a null instance takes every light
    // of the group. The result is how many fades started.
    if (m_Scene == nullptr || group == nullptr || from == nullptr || to == nullptr) {
        return 0;
    }
    int32_t started = 0;
    for (auto& lightPtr : m_Lights) {
        Light& light = *lightPtr;
        if (light.group != group || (instance != nullptr && light.instance != instance)) {
            continue;
        }
        // A running fade is asked to stop, with up to about two seconds of waiting; a light still
        // running after that is left out.
        if (light.running.load()) {
            light.stopRequest = true;
            for (int i = 0; i < 2000 && light.running.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (light.running.load()) {
                continue;
            }
        }
        // The track has one entry per frame: 25 frames per second over 2 seconds gives 50 entries,
        // stepped every 1000 / 25 = 40 ms.
        BuildTrack(from, to, static_cast<float>(m_FrameRate) * seconds, light.track);
        light.stepIntervalMs = 1000 / m_FrameRate;
        light.node->getLightData().DiffuseColor =
            irr::video::SColorf(from[0], from[1], from[2], from[3]);
        // Recording the current frame makes the first step wait for a frame drawn after the fade
        // starts.
        light.lastFrame = m_FrameNumber ? m_FrameNumber() : 0;
        light.stepIndex = 0;
        light.nextStepMs = 0;
        light.stopRequest = false;
        light.running = true;
        ++started;
    }
    return started;
}

void CSceneLights::Step(Light& light, uint64_t nowMs) {
    // A stop request ends the fade at once and clears itself, which is what FadeColour's wait
    // looks for.
    if (light.stopRequest.load()) {
        light.running = false;
        light.stopRequest = false;
        return;
    }
    if (!light.running.load() || nowMs < light.nextStepMs) {
        return;
    }
    const uint32_t frame = m_FrameNumber ? m_FrameNumber() : 0;
    // Together with nextStepMs, this limits a fade to one track entry per drawn frame and per step
    // interval.
    if (frame == light.lastFrame) {
        return;  // no new frame drawn since the last step
    }
    light.lastFrame = frame;
    irr::video::SColorf& diffuse = light.node->getLightData().DiffuseColor;
    float* channels[3] = {&diffuse.r, &diffuse.g, &diffuse.b};
    bool allEnded = true;
    for (size_t c = 0; c < 3; ++c) {
        const float value = light.track[c][static_cast<size_t>(light.stepIndex)];
        if (value != kTrackEnd) {
            *channels[c] = value;
            allEnded = false;
        }
    }
    ++light.stepIndex;
    // The fade ends when all three channels have reached kTrackEnd or the track is used up.
    if (allEnded || light.stepIndex >= kTrackLength) {
        light.running = false;
    }
    light.nextStepMs = nowMs + static_cast<uint64_t>(light.stepIntervalMs);
}

void CSceneLights::FadeThread() {
    // Sets the flag that Attach waits for, then steps every light under the list mutex about once
    // a millisecond until Detach asks it to stop.
    m_ThreadRunning = true;
    while (!m_StopThread.load()) {
        const uint64_t now = NowMs();
        {
            std::lock_guard<std::mutex> lock(m_ListMutex);
            for (auto& light : m_Lights) {
                Step(*light, now);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ILightSceneNode* CSceneLights::Node(size_t i) const {
    // Lights are numbered in the order they were added; an index out of range gives null here and
    // false from IsFading.
    return i < m_Lights.size() ? m_Lights[i]->node : nullptr;
}

bool CSceneLights::IsFading(size_t i) const {
    return i < m_Lights.size() && m_Lights[i]->running.load();
}

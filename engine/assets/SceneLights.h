// CSceneLights: the named dynamic lights of the 3D scene ("Dynamic" #1-#3, "TorchLight" #1-#2,
// "TV" #1). Creates them in the 3D library's scene, shows, hides, moves and colours them, and
// fades their diffuse colour, one step per rendered frame at most.
//
// Fades are stepped by Update on the main thread, on the engine clock: attached to a video
// device, its frame cycle calls Update once a frame, so a fade runs the same in real and in
// virtual time and never while a frame is drawn.
//
// Lights exist only on a device that renders through the 3D library: Attach gives the scene,
// the rendered-frame counter and the display frame rate. Unattached, every operation fails.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVideoDevice;

namespace irr::scene {
class ISceneManager;
class ISceneNode;
class ILightSceneNode;
}  // namespace irr::scene

class CNode3D;
class CVideoDevice;

class CSceneLights {
public:
    static constexpr int kTrackLength = 512;
    static constexpr float kTrackEnd = -1.0f;

    using Track = std::array<std::array<float, kTrackLength>, 3>;

    CSceneLights();
    ~CSceneLights();
    CSceneLights(const CSceneLights&) = delete;
    CSceneLights& operator=(const CSceneLights&) = delete;

    // Connects to a 3D scene; `frameNumber` counts rendered frames. Null scene detaches.
    // The owner then calls Update once a frame.
    void Attach(irr::scene::ISceneManager* scene, std::function<uint32_t()> frameNumber,
                int frameRate);
    // Connects to the device's 3D scene, frame counter and frame rate, and has its frame cycle
    // call Update (the engine wiring does this for g_SceneLights). False (and detached) when the
    // device has no 3D scene.
    bool Attach(CVideoDevice& device);
    void Detach();

    // Applies the fade steps that are due: at most one per light and rendered frame, no sooner
    // than the step interval after the previous one on the engine clock.
    void Update();

    bool AddLight(const char* group, const char* instance, const float position[3],
                  const float colour[4], float radius, int32_t type);
    bool Show(const char* group, const char* instance);
    bool Hide(const char* group, const char* instance);
    bool SetPosition(const char* group, const char* instance, const float position[3]);
    bool SetAmbientColour(const char* group, const char* instance, float red, float green,
                          float blue, float alpha);
    // The lights then move with the node (null: with the scene).
    bool SetParent(const char* group, const char* instance, CNode3D* node);
    // Starts fades on the lights whose group (and instance, when given) are equal exactly;
    // returns how many started.
    int32_t FadeColour(const char* group, const char* instance, const float from[4],
                       const float to[4], float seconds);

    // The diffuse ramp from `from` to `to` in `steps` (display rate x seconds) per channel.
    static void BuildTrack(const float from[3], const float to[3], float steps, Track& track);

    size_t LightCount() const { return m_Lights.size(); }
    irr::scene::ILightSceneNode* Node(size_t i) const;
    bool IsFading(size_t i) const;

private:
    struct Light;
    template <typename F>
    bool ForEachMatch(const char* group, const char* instance, F action);
    void Step(Light& light, uint64_t nowMs);

    irr::scene::ISceneManager* m_Scene = nullptr;
    std::function<uint32_t()> m_FrameNumber;
    int m_FrameRate = 25;
    std::vector<std::unique_ptr<Light>> m_Lights;
    // The device whose frame cycle calls Update, and the flag its service checks, so that a
    // detached (or destroyed) light set is never stepped.
    CVideoDevice* m_Device = nullptr;
    std::shared_ptr<bool> m_Stepped;
};

// The engine's scene lights, attached to the video device by InstallEngineWiring.
extern CSceneLights g_SceneLights;

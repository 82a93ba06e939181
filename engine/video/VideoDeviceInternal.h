// Engine-only access to the renderer behind the video device: the platform layers (scene
// effects, lights, pictures, picking, the console view) and tests and tools that look below the
// engine's surface. Game code never includes this file (the boundary check of `make test`
// enforces it). Every function gives null on the plain-window kinds and without a device.
#pragma once

#include "engine/video/VideoDevice.h"

struct CVideoDeviceInternal {
    static irr::IrrlichtDevice* Device(const CVideoDevice& d) { return d.Device(); }
    static irr::video::IVideoDriver* Driver(const CVideoDevice& d) { return d.Driver(); }
    static irr::scene::ISceneManager* Scene(const CVideoDevice& d) { return d.SceneManager(); }
    static irr::gui::IGUIEnvironment* Gui(const CVideoDevice& d) { return d.Gui(); }
    static irr::scene::ISceneCollisionManager* Collision(const CVideoDevice& d) {
        return d.CollisionManager();
    }
    static irr::scene::ICameraSceneNode* Camera(const CVideoDevice& d) { return d.Camera(); }
    static void SetEventFilter(CVideoDevice::EventFilter filter) {
        CVideoDevice::SetEventFilter(std::move(filter));
    }
    // The window on the X server (null and 0 without one), as `Display*` and `Window`.
    static void* X11Display(const CVideoDevice& d) { return d.m_X11Display; }
    static unsigned long X11Window(const CVideoDevice& d) { return d.m_X11Window; }
};

inline irr::IrrlichtDevice* RendererDevice(const CVideoDevice& device = g_VideoDevice) {
    return CVideoDeviceInternal::Device(device);
}
inline irr::video::IVideoDriver* RendererDriver(const CVideoDevice& device = g_VideoDevice) {
    return CVideoDeviceInternal::Driver(device);
}
inline irr::scene::ISceneManager* RendererScene(const CVideoDevice& device = g_VideoDevice) {
    return CVideoDeviceInternal::Scene(device);
}
inline irr::gui::IGUIEnvironment* RendererGui(const CVideoDevice& device = g_VideoDevice) {
    return CVideoDeviceInternal::Gui(device);
}
inline irr::scene::ISceneCollisionManager* RendererCollision(
    const CVideoDevice& device = g_VideoDevice) {
    return CVideoDeviceInternal::Collision(device);
}
inline irr::scene::ICameraSceneNode* RendererCamera(const CVideoDevice& device = g_VideoDevice) {
    return CVideoDeviceInternal::Camera(device);
}
// Sees every renderer event before the input record (see CVideoDevice::EventFilter).
inline void SetRendererEventFilter(CVideoDevice::EventFilter filter) {
    CVideoDeviceInternal::SetEventFilter(std::move(filter));
}

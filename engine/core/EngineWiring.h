// The engine's wiring: what joins its parts once the video device exists. The boot calls
// InstallEngineWiring right after creating the device, and RemoveEngineWiring before closing it.
//
//   - the media library's factory, so asset tables make 2D nodes, 3D nodes and text objects;
//   - the 3D sound listener following the active camera (the engine's sound device);
//   - the console on this device (Escape opens it);
//   - the frame cycle's hooks into the 3D nodes (blinking, physics copy, per-frame callbacks);
//   - the scene lights (g_SceneLights) in the device's 3D scene;
//   - the input record's release rule, from the money platform's protocol (g_Input).
//
// Nothing of this is installed behind the caller's back elsewhere: without the wiring, 3D node
// callbacks do not run and asset tables make no renderer objects.
#pragma once

class CVideoDevice;

// True when everything was installed (the device must have been created).
bool InstallEngineWiring(CVideoDevice& device);
// Undoes InstallEngineWiring on the device it was installed on. The media library is cleared
// first, since releasing its objects needs the factory.
void RemoveEngineWiring();

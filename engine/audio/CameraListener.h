// The 3D sound listener follows the scene's camera: every 3D frame in which the active camera
// has moved, the video device hands its position to the sound device.
#pragma once

class CVideoDevice;
class CAudio;

void FollowCameraWithListener(CVideoDevice& video, CAudio& audio);
void FollowCameraWithListener();  // the engine's devices

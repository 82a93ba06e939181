// Wiring of the video device's listener hook to the sound device.
#include "engine/audio/CameraListener.h"

#include "engine/audio/Audio.h"
#include "engine/video/VideoDevice.h"

void FollowCameraWithListener(CVideoDevice& video, CAudio& audio) {
    video.SetListenerUpdate([&audio](const float position[3]) {
        audio.SetListenerPosition(position[0], position[1], position[2]);
    });
}

void FollowCameraWithListener() {
    FollowCameraWithListener(g_VideoDevice, g_Audio);
}

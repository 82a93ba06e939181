// Engine service wiring for a created video device.
#include "engine/core/EngineServices.h"

#include "engine/assets/MediaFactory.h"
#include "engine/audio/CameraListener.h"
#include "engine/services/ConsoleView.h"
#include "engine/video/VideoDevice.h"

// The factory and listener stay installed even when console creation fails; the result reports
// only the console.
bool InstallEngineServices(CVideoDevice& device) {
    InstallMediaFactory();
    FollowCameraWithListener();
    return CreateEngineConsole(device);
}

// Console first, then the listener callback on g_VideoDevice, not on a passed device.
void RemoveEngineServices() {
    DestroyEngineConsole();
    g_VideoDevice.SetListenerUpdate(nullptr);
}

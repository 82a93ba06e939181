// The one place that joins the engine's parts to the video device (see EngineWiring.h).
#include "engine/core/EngineWiring.h"

#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneLights.h"
#include "engine/audio/Audio.h"
#include "engine/audio/CameraListener.h"
#include "engine/services/ConsoleView.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Input.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"

namespace {

CVideoDevice* g_WiredDevice = nullptr;

}  // namespace

bool InstallEngineWiring(CVideoDevice& device) {
    RemoveEngineWiring();
    InstallMediaFactory(g_MediaLibrary);
    FollowCameraWithListener(device, g_Audio);
    InstallNode3DFrameHooks(device);
    // Lights exist only with a 3D renderer; elsewhere every light operation reports failure.
    g_SceneLights.Attach(device);
    // The input record's release rule follows the money platform: a cabinet's or a desk's.
    CInput::SetProtocolQuery([] { return g_PlatformCommunicationProtocols.GetProtocol(); });
    g_WiredDevice = &device;
    return CreateEngineConsole(device);
}

void RemoveEngineWiring() {
    if (g_WiredDevice == nullptr) {
        return;
    }
    DestroyEngineConsole();
    CInput::SetProtocolQuery(nullptr);
    g_SceneLights.Detach();
    RemoveNode3DFrameHooks(*g_WiredDevice);
    g_WiredDevice->SetListenerUpdate(nullptr);
    g_MediaLibrary.Clear();
    g_MediaLibrary.SetFactory({});
    g_WiredDevice = nullptr;
}

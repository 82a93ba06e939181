// The one place that connects the engine's services to a created video device: the media
// library's factory, the sound listener that follows the camera and the console. Called by
// CreateGameEnvironment once the video device exists; undone by the boot's shut-down before the
// devices close.
#pragma once

class CVideoDevice;

bool InstallEngineServices(CVideoDevice& device);
void RemoveEngineServices();

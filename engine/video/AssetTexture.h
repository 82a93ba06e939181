// GetTexture: the 3D library's texture for an asset path (disk file, archive member, or bare
// name in the default archive), read through the archive-aware reader. Null when the video
// device does not render through the 3D library. The library caches textures by the resolved
// name, so two archives holding members of one name give the first one loaded.
#pragma once

namespace irr::video {
class ITexture;
}

irr::video::ITexture* GetTexture(const char* path);

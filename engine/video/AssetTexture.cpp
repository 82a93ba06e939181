#include "engine/video/AssetTexture.h"

#include "engine/assets/ArchivePaths.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"

irr::video::ITexture* GetTexture(const char* path) {
    if (path == nullptr || !g_VideoDevice.IsRenderer() || g_VideoDevice.Driver() == nullptr) {
        return nullptr;
    }
    return g_VideoDevice.Driver()->getTexture(ResolveAssetPath(path));
}

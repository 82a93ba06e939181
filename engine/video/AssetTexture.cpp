/*
 * Resolves an asset path and asks the renderer driver for its texture, giving null for a null
 * path, a non-renderer device or no driver.
 */
#include "engine/video/AssetTexture.h"

#include "engine/assets/ArchivePaths.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

irr::video::ITexture* GetTexture(const char* path) {
    if (path == nullptr || !g_VideoDevice.IsRenderer() || RendererDriver() == nullptr) {
        return nullptr;
    }
    return RendererDriver()->getTexture(ResolveAssetPath(path));
}

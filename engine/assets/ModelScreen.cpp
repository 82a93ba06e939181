// Writing pictures into a model's material texture: both our video frames and the renderer's
// 32-bit textures are rows of B, G, R, A bytes, so a nearest-pixel scaled copy suffices.
#include "engine/assets/ModelScreen.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// Copies a `width` x `height` picture of 32-bit pixels, scaled to fit, into the texture.
bool CopyIntoTexture(irr::video::ITexture* texture, const uint8_t* source, int32_t width,
                     int32_t height, int32_t sourcePitch) {
    // Only 32-bit ARGB textures are written, since whole 32-bit pixels are moved without
    // conversion. A texture of any other format, or a failed lock, leaves it unchanged and gives
    // false.
    if (texture == nullptr || source == nullptr || width <= 0 || height <= 0 ||
        texture->getColorFormat() != irr::video::ECF_A8R8G8B8) {
        return false;
    }
    const irr::core::dimension2du size = texture->getSize();
    if (size.Width == 0 || size.Height == 0) {
        return false;
    }
    auto* bits = static_cast<uint8_t*>(texture->lock(irr::video::ETLM_WRITE_ONLY));
    if (bits == nullptr) {
        return false;
    }
    const size_t pitch = texture->getPitch();
    // The source column for each texture column is found once per call as x * width / texture
    // width, computed in 64 bits so large sizes cannot overflow. Example: a 320-wide frame on a
    // 512-wide texture maps column 511 to 511*320/512 = 319, the last frame column.
    std::vector<uint32_t> columns(size.Width);
    for (uint32_t x = 0; x < size.Width; ++x) {
        columns[x] = static_cast<uint32_t>(static_cast<uint64_t>(x) * static_cast<uint32_t>(width) /
                                           size.Width);
    }
    for (uint32_t y = 0; y < size.Height; ++y) {
        // Rows use the same nearest-pixel rule. sourcePitch is in bytes, so padded frame rows are
        // stepped over correctly.
        const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) *
                                                  static_cast<uint32_t>(height) / size.Height);
        const auto* in =
            reinterpret_cast<const uint32_t*>(source + sy * static_cast<size_t>(sourcePitch));
        auto* out = reinterpret_cast<uint32_t*>(bits + y * pitch);
        for (uint32_t x = 0; x < size.Width; ++x) {
            out[x] = in[columns[x]] | 0xFF000000u;  // a screen is opaque
        }
    }
    texture->unlock();
    // The screen is seen smaller than its texture: the smaller levels must show the new picture.
    texture->regenerateMipMapLevels();
    return true;
}

// Gives null unless the 3D renderer is the device, so the public calls give false on other device
// kinds. The texture is found by name among the node's materials.
irr::video::ITexture* ScreenTexture(CNode3D* node, const char* textureName) {
    if (node == nullptr || textureName == nullptr || !g_VideoDevice.IsRenderer()) {
        return nullptr;
    }
    return CNode3DInternal::FindTexture(*node, textureName);
}

}  // namespace

bool ShowVideoFrameOnModel(CNode3D* node, const char* textureName, CVideoPlayer& player) {
    // Each frame is copied once: with no new frame nothing is written and the answer is false.
    if (!player.newFrame) {
        return false;
    }
    irr::video::ITexture* texture = ScreenTexture(node, textureName);
    if (g_VideoDevice.PicturesOff()) {
        // Nothing is drawn: the screen keeps its texture and the frame counts as shown.
        player.newFrame = false;
        return texture != nullptr;
    }
    const bool copied = CopyIntoTexture(texture, player.GetFramePixels(), player.width,
                                        player.height, player.GetFramePitch());
    // The frame is marked taken even when the copy failed, so a bad frame is not tried again on
    // the next call.
    player.newFrame = false;
    return copied;
}

bool ShowPictureOnModel(CNode3D* node, const char* textureName, const char* picture) {
    irr::video::ITexture* texture = ScreenTexture(node, textureName);
    irr::video::IVideoDriver* driver = RendererDriver();
    if (texture == nullptr || picture == nullptr || driver == nullptr) {
        return false;
    }
    // The picture is decoded once and kept: a screen shows the same one again and again.
    static std::string s_Path;
    static std::vector<uint32_t> s_Pixels;
    static irr::core::dimension2du s_Size;
    // One picture is cached across all nodes and calls, and asking for another path decodes again
    // and replaces it. A picture that fails to load leaves the previous cache in place and gives
    // false. getPixel gives packed ARGB values, the layout CopyIntoTexture writes.
    if (s_Path != picture) {
        irr::video::IImage* image = driver->createImageFromFile(ResolveAssetPath(picture));
        if (image == nullptr) {
            return false;
        }
        s_Size = image->getDimension();
        s_Pixels.assign(static_cast<size_t>(s_Size.Width) * s_Size.Height, 0u);
        for (uint32_t y = 0; y < s_Size.Height; ++y) {
            for (uint32_t x = 0; x < s_Size.Width; ++x) {
                s_Pixels[y * s_Size.Width + x] = image->getPixel(x, y).color;
            }
        }
        image->drop();
        s_Path = picture;
    }
    // The cached pixels are tightly packed, so the pitch is 4 bytes per column.
    return CopyIntoTexture(texture, reinterpret_cast<const uint8_t*>(s_Pixels.data()),
                           static_cast<int32_t>(s_Size.Width), static_cast<int32_t>(s_Size.Height),
                           static_cast<int32_t>(s_Size.Width * 4));
}

bool SetModelScreenLayers(CNode3D* node, const char* textureName, int32_t materialType,
                          const char* secondTexture, bool anisotropic) {
    if (node == nullptr || textureName == nullptr || !g_VideoDevice.IsRenderer()) {
        return false;
    }
    irr::scene::ISceneNode* scene = CNode3DInternal::SceneNode(*node);
    // Only the 3D library's material type numbers from 0 up to EMT_ONETEXTURE_BLEND are accepted.
    if (scene == nullptr || materialType < 0 ||
        materialType > static_cast<int32_t>(irr::video::EMT_ONETEXTURE_BLEND)) {
        return false;
    }
    irr::video::ITexture* second = nullptr;
    // The second texture is looked up once for all matching materials. When it cannot be had,
    // layer 1 of each material is left as it was and only the type and filtering change.
    if (secondTexture != nullptr && RendererDriver() != nullptr) {
        second = RendererDriver()->getTexture(ResolveAssetPath(secondTexture));
    }
    bool changed = false;
    // FindMaterial is asked for the next match starting one past the last, until it gives a
    // negative index. Every material using the texture is changed; none found gives false.
    for (int32_t i = node->FindMaterial(textureName, 0); i >= 0;
         i = node->FindMaterial(textureName, i + 1)) {
        irr::video::SMaterial& material = scene->getMaterial(static_cast<irr::u32>(i));
        material.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(materialType);
        if (second != nullptr) {
            material.setTexture(1, second);
        }
        material.setFlag(irr::video::EMF_ANISOTROPIC_FILTER, anisotropic);
        changed = true;
    }
    return changed;
}

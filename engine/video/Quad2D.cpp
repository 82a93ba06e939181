// Textured quads in pixel space (see Quad2D.h).
#include "engine/video/Quad2D.h"

#include <cmath>

namespace quad2d {

void Draw(irr::video::IVideoDriver* driver, irr::video::ITexture* texture, const Quad& quad) {
    using namespace irr;
    const core::dimension2d<u32> screen = driver->getCurrentRenderTargetSize();
    if (screen.Width == 0 || screen.Height == 0 || texture == nullptr) {
        return;
    }
    // x' = 2x/W - 1, y' = 1 - 2y/H, depth in the middle of the range (both renderers clip 0).
    core::matrix4 projection;
    projection.makeIdentity();
    projection[0] = 2.0f / static_cast<f32>(screen.Width);
    projection[5] = -2.0f / static_cast<f32>(screen.Height);
    projection[10] = 0.5f;
    projection[12] = -1.0f;
    projection[13] = 1.0f;
    projection[14] = 0.5f;

    // world = T(pivot) * R * T(-pivot), written for row vectors.
    core::matrix4 world;
    if (quad.angle != 0.0f) {
        const f32 radians = quad.angle * core::DEGTORAD;
        const f32 c = std::cos(radians);
        const f32 s = std::sin(radians);
        world[0] = c;
        world[1] = s;
        world[4] = -s;
        world[5] = c;
        world[12] = quad.pivotX - c * quad.pivotX + s * quad.pivotY;
        world[13] = quad.pivotY - s * quad.pivotX - c * quad.pivotY;
    }
    driver->setTransform(video::ETS_PROJECTION, projection);
    driver->setTransform(video::ETS_VIEW, core::IdentityMatrix);
    driver->setTransform(video::ETS_WORLD, world);

    video::SMaterial material;
    material.Lighting = false;
    material.ZBuffer = video::ECFN_ALWAYS;
    material.ZWriteEnable = false;
    material.BackfaceCulling = false;
    material.setTexture(0, texture);
    material.TextureLayer[0].BilinearFilter = false;
    material.TextureLayer[0].TextureWrapU = video::ETC_CLAMP_TO_EDGE;
    material.TextureLayer[0].TextureWrapV = video::ETC_CLAMP_TO_EDGE;
    if (driver->getDriverType() == video::EDT_OPENGL) {
        // Texture alpha (own alpha or colour key) times the corner alpha (opacity).
        material.MaterialType = video::EMT_ONETEXTURE_BLEND;
        material.MaterialTypeParam = video::pack_textureBlendFunc(
            video::EBF_SRC_ALPHA, video::EBF_ONE_MINUS_SRC_ALPHA, video::EMFN_MODULATE_1X,
            video::EAS_VERTEX_COLOR | video::EAS_TEXTURE);
    } else {
        // Burning's Video blends by the texture's alpha and tints by the corner colours but
        // does not apply the corner alpha.
        material.MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    }
    driver->setMaterial(material);

    const core::dimension2d<u32> size = texture->getOriginalSize();
    const f32 tw = size.Width > 0 ? static_cast<f32>(size.Width) : 1.0f;
    const f32 th = size.Height > 0 ? static_cast<f32>(size.Height) : 1.0f;
    const f32 u0 = quad.srcLeft / tw;
    const f32 u1 = quad.srcRight / tw;
    const f32 v0 = quad.srcTop / th;
    const f32 v1 = quad.srcBottom / th;
    const video::SColor c = quad.colour;
    video::S3DVertex vertices[4] = {
        video::S3DVertex(quad.left, quad.top, 0, 0, 0, -1, c, u0, v0),
        video::S3DVertex(quad.right, quad.top, 0, 0, 0, -1, c, u1, v0),
        video::S3DVertex(quad.right, quad.bottom, 0, 0, 0, -1, c, u1, v1),
        video::S3DVertex(quad.left, quad.bottom, 0, 0, 0, -1, c, u0, v1),
    };
    static const u16 kIndices[6] = {0, 1, 2, 0, 2, 3};
    driver->drawIndexedTriangleList(vertices, 4, kIndices, 2);
}

}  // namespace quad2d

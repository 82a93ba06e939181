// Textured quads in pixel space (see Quad2D.h).
#include "engine/video/Quad2D.h"

#include <cmath>

namespace quad2d {

namespace {

bool Whole(float value) {
    return value == std::floor(value) && std::fabs(value) < 1e6f;
}

// Burning's Video rasterises every quad through its perspective-correct triangle set-up and
// samples the picture bilinearly half a texel off, which blurs a 2D picture a little and makes
// a full-screen one cost milliseconds. A quad that is a plain copy (no turn, no scaling or
// mirroring) goes through the library's blitter instead: rows of opaque pixels are copied,
// pixels are blended only where the picture's alpha is neither 0 nor 255, and a tint
// multiplies on the way. The pixels drawn are those a point-sampling rasteriser picks (the
// pixel centres inside the quad, left and top edges included), as the OpenGL renderer shows
// them. The blitter takes the picture straight from the texture's image, so the texture must
// hold it at its own size (the renderer rescales textures of other sizes).
bool BlitPlainCopy(irr::video::IVideoDriver* driver, irr::video::ITexture* texture,
                   const Quad& quad) {
    using namespace irr;
    if (driver->getDriverType() != video::EDT_BURNINGSVIDEO || quad.angle != 0.0f) {
        return false;
    }
    const float width = quad.right - quad.left;
    const float height = quad.bottom - quad.top;
    if (width <= 0.0f || height <= 0.0f || width != quad.srcRight - quad.srcLeft ||
        height != quad.srcBottom - quad.srcTop || !Whole(quad.srcLeft) || !Whole(quad.srcTop) ||
        !Whole(width) || !Whole(height) || std::fabs(quad.left) > 1e6f ||
        std::fabs(quad.top) > 1e6f) {
        return false;
    }
    if (texture->getOriginalSize() != texture->getSize() ||
        texture->getColorFormat() != video::ECF_A8R8G8B8) {
        return false;
    }
    const bool alpha = texture->hasAlpha();
    // Without an alpha channel the renderer blends by the corner alpha, which the blitter
    // cannot do.
    if (!alpha && quad.colour.getAlpha() != 255) {
        return false;
    }
    const s32 srcLeft = static_cast<s32>(quad.srcLeft);
    const s32 srcTop = static_cast<s32>(quad.srcTop);
    const core::rect<s32> source(srcLeft, srcTop, srcLeft + static_cast<s32>(width),
                                 srcTop + static_cast<s32>(height));
    const core::dimension2d<u32> size = texture->getSize();
    if (srcLeft < 0 || srcTop < 0 || source.LowerRightCorner.X > static_cast<s32>(size.Width) ||
        source.LowerRightCorner.Y > static_cast<s32>(size.Height)) {
        return false;
    }
    // The first pixel whose centre lies at or past the edge.
    const core::position2d<s32> at(static_cast<s32>(std::ceil(quad.left - 0.5f)),
                                   static_cast<s32>(std::ceil(quad.top - 0.5f)));
    // The renderer ignores the corner alpha of a picture with alpha (its fading is in the
    // picture): only the tint counts.
    const video::SColor tint(0xFF000000u | (quad.colour.color & 0x00FFFFFFu));
    if (tint.color != 0xFFFFFFFFu && !alpha) {
        return false;
    }
    driver->draw2DImage(texture, at, source, nullptr, tint, alpha);
    return true;
}

}  // namespace

void Draw(irr::video::IVideoDriver* driver, irr::video::ITexture* texture, const Quad& quad) {
    using namespace irr;
    const core::dimension2d<u32> screen = driver->getCurrentRenderTargetSize();
    if (screen.Width == 0 || screen.Height == 0 || texture == nullptr) {
        return;
    }
    if (BlitPlainCopy(driver, texture, quad)) {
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

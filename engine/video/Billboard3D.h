// CBillboard3D: the renderer node behind 3D rectangle nodes: a textured quad that always faces
// the active camera, with settable corner texture coordinates (so a texture-pack entry, which
// is a part of a larger image and may be stored turned, shows upright).
//
// Engine-internal: only the 3D node code and picking include it.
#pragma once

#include "engine/video/IrrlichtInclude.h"

class CBillboard3D : public irr::scene::IBillboardSceneNode {
public:
    // Corners in the renderer's billboard order: 0 bottom-right, 1 top-right, 2 top-left,
    // 3 bottom-left (as seen from the camera).
    static constexpr int kCorners = 4;

    CBillboard3D(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                 const irr::core::vector3df& position, const irr::core::dimension2df& size);

    void OnRegisterSceneNode() override;
    void render() override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_Box; }
    irr::video::SMaterial& getMaterial(irr::u32) override { return m_Material; }
    irr::u32 getMaterialCount() const override { return 1; }
    irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_BILLBOARD; }

    void setSize(const irr::core::dimension2df& size) override;
    void setSize(irr::f32 height, irr::f32 bottomEdgeWidth, irr::f32 topEdgeWidth) override;
    const irr::core::dimension2df& getSize() const override { return m_Size; }
    void getSize(irr::f32& height, irr::f32& bottomEdgeWidth,
                 irr::f32& topEdgeWidth) const override;
    void setColor(const irr::video::SColor& overallColor) override;
    void setColor(const irr::video::SColor& topColor,
                  const irr::video::SColor& bottomColor) override;
    void getColor(irr::video::SColor& topColor, irr::video::SColor& bottomColor) const override;

    void SetTextureCoordinates(const irr::core::vector2df (&coordinates)[kCorners]);
    const irr::core::vector2df& TextureCoordinate(int corner) const {
        return m_Vertices[corner].TCoords;
    }
    // World positions of the four corners as seen from `camera`.
    void Corners(const irr::scene::ICameraSceneNode* camera,
                 irr::core::vector3df (&out)[kCorners]) const;

private:
    irr::core::dimension2df m_Size;
    irr::f32 m_TopEdgeWidth;
    irr::core::aabbox3d<irr::f32> m_Box;
    irr::video::SMaterial m_Material;
    irr::video::S3DVertex m_Vertices[kCorners];
};

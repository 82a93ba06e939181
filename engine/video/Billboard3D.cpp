// Camera-facing textured quad with its own texture coordinates.
#include "engine/video/Billboard3D.h"

namespace {
// Two triangles, 0-2-1 and 0-3-2, sharing the diagonal from the bottom-right to the top-left
// corner.
const irr::u16 kIndices[6] = {0, 2, 1, 0, 3, 2};
}

CBillboard3D::CBillboard3D(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                           const irr::core::vector3df& position,
                           const irr::core::dimension2df& size)
    : irr::scene::IBillboardSceneNode(parent, manager, -1, position) {
    // The quad turns with the camera, so no fixed box encloses it: never cull it.
    setAutomaticCulling(irr::scene::EAC_OFF);
    setSize(size);
    const irr::video::SColor white(255, 255, 255, 255);
    // The whole texture by default: bottom-right takes (1,1) and top-left (0,0), so v grows
    // downwards and the image shows upright.
    m_Vertices[0].TCoords.set(1.0f, 1.0f);
    m_Vertices[1].TCoords.set(1.0f, 0.0f);
    m_Vertices[2].TCoords.set(0.0f, 0.0f);
    m_Vertices[3].TCoords.set(0.0f, 1.0f);
    for (irr::video::S3DVertex& vertex : m_Vertices) {
        vertex.Color = white;
    }
}

void CBillboard3D::OnRegisterSceneNode() {
    // Only a visible node is queued for drawing; the base call then handles the children.
    if (IsVisible) {
        SceneManager->registerNodeForRendering(this);
    }
    ISceneNode::OnRegisterSceneNode();
}

void CBillboard3D::Corners(const irr::scene::ICameraSceneNode* camera,
                           irr::core::vector3df (&out)[kCorners]) const {
    const irr::core::vector3df at = getAbsolutePosition();
    irr::core::vector3df view = camera->getTarget() - camera->getAbsolutePosition();
    view.normalize();
    const irr::core::vector3df up = camera->getUpVector();
    // The horizontal axis is up × view; when up is parallel to the view this is zero, and a vector
    // made from up with X and Y exchanged takes its place.
    irr::core::vector3df horizontal = up.crossProduct(view);
    if (horizontal.getLength() == 0.0f) {
        horizontal.set(up.Y, up.X, up.Z);
    }
    horizontal.normalize();
    // Top corners 1 and 2 use the top edge width, bottom corners 0 and 3 the size width. With
    // width 4, top width 2 and height 2, the bottom corners lie 2 either side of the centre and 1
    // below it, the top ones 1 either side and 1 above.
    const irr::core::vector3df topHorizontal = horizontal * 0.5f * m_TopEdgeWidth;
    horizontal *= 0.5f * m_Size.Width;
    irr::core::vector3df vertical = horizontal.crossProduct(view);  // points down
    vertical.normalize();
    vertical *= 0.5f * m_Size.Height;
    out[0] = at + horizontal + vertical;
    out[1] = at + topHorizontal - vertical;
    out[2] = at - topHorizontal - vertical;
    out[3] = at - horizontal + vertical;
}

void CBillboard3D::render() {
    irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
    const irr::scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
    if (driver == nullptr || camera == nullptr) {
        return;
    }
    irr::core::vector3df corners[kCorners];
    Corners(camera, corners);
    irr::core::vector3df normal = camera->getAbsolutePosition() - camera->getTarget();
    normal.normalize();
    for (int i = 0; i < kCorners; ++i) {
        m_Vertices[i].Pos = corners[i];
        m_Vertices[i].Normal = normal;
    }
    // The corner positions are already in world space, so the world transform is reset instead of
    // taking the node's absolute transformation.
    driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    driver->setMaterial(m_Material);
    // Four vertices, two triangles from kIndices; positions and normals were just refreshed for
    // this camera.
    driver->drawIndexedTriangleList(m_Vertices, kCorners, kIndices, 2);
}

void CBillboard3D::setSize(const irr::core::dimension2df& size) {
    m_Size = size;
    // Any new size resets the top edge to the full width, giving a plain rectangle; the
    // three-value overload sets its top edge after this call.
    m_TopEdgeWidth = size.Width;
    // Flat box of the quad's size: what GetWidth and GetHeight read.
    m_Box.MinEdge.set(-size.Width / 2.0f, -size.Height / 2.0f, 0.0f);
    m_Box.MaxEdge.set(size.Width / 2.0f, size.Height / 2.0f, 0.0f);
}

void CBillboard3D::setSize(irr::f32 height, irr::f32 bottomEdgeWidth, irr::f32 topEdgeWidth) {
    setSize(irr::core::dimension2df(bottomEdgeWidth, height));
    m_TopEdgeWidth = topEdgeWidth;
}

void CBillboard3D::getSize(irr::f32& height, irr::f32& bottomEdgeWidth,
                           irr::f32& topEdgeWidth) const {
    height = m_Size.Height;
    bottomEdgeWidth = m_Size.Width;
    topEdgeWidth = m_TopEdgeWidth;
}

void CBillboard3D::setColor(const irr::video::SColor& overallColor) {
    setColor(overallColor, overallColor);
}

void CBillboard3D::setColor(const irr::video::SColor& topColor,
                            const irr::video::SColor& bottomColor) {
    // Corners 0 and 3 form the bottom edge, 1 and 2 the top.
    m_Vertices[0].Color = bottomColor;
    m_Vertices[3].Color = bottomColor;
    m_Vertices[1].Color = topColor;
    m_Vertices[2].Color = topColor;
}

void CBillboard3D::getColor(irr::video::SColor& topColor, irr::video::SColor& bottomColor) const {
    topColor = m_Vertices[1].Color;
    // Each edge is read from one of its corners, 1 for the top and 0 for the bottom.
    bottomColor = m_Vertices[0].Color;
}

// Taken in corner order, overwriting the defaults the constructor set.
void CBillboard3D::SetTextureCoordinates(const irr::core::vector2df (&coordinates)[kCorners]) {
    for (int i = 0; i < kCorners; ++i) {
        m_Vertices[i].TCoords = coordinates[i];
    }
}

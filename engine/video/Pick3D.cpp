// Pick ray through the active camera against a node's triangles.
#include "engine/video/Pick3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/Eng.h"
#include "engine/video/IrrlichtInclude.h"

#include "engine/video/Billboard3D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

using irr::core::vector3df;

// Absolute transforms are only refreshed on a draw: bring the chain up to date from the top.
void UpdateChain(irr::scene::ISceneNode* node) {
    // Collects the node and its ancestors, then updates them root first, because each absolute
    // transform is built from its parent's.
    std::vector<irr::scene::ISceneNode*> chain;
    for (irr::scene::ISceneNode* at = node; at != nullptr; at = at->getParent()) {
        chain.push_back(at);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->updateAbsolutePosition();
    }
}

// The camera's ray through a display pixel, built from its place, target, field of view and
// aspect (the view frustum itself is only refreshed when the camera is drawn).
irr::core::line3df Ray(irr::scene::ICameraSceneNode* camera, float px, float py) {
    const vector3df eye = camera->getAbsolutePosition();
    vector3df forward = camera->getTarget() - eye;
    forward.normalize();
    vector3df right = camera->getUpVector().crossProduct(forward);
    right.normalize();
    const vector3df up = forward.crossProduct(right);
    const float width = static_cast<float>(g_VideoDevice.DisplayWidth());
    const float height = static_cast<float>(g_VideoDevice.DisplayHeight());
    // Maps a pixel to -1..1 with y flipped. On an 800-wide display, px 600 gives nx 0.5; py 0
    // gives ny 1, the top edge.
    const float nx = 2.0f * px / width - 1.0f;
    const float ny = 1.0f - 2.0f * py / height;
    const float tanY = std::tan(camera->getFOV() / 2.0f);
    const float tanX = tanY * camera->getAspectRatio();
    // Offsets from the forward axis scale with the tangent of half the field of view; at nx 1 the
    // ray hits the frustum's right edge.
    vector3df direction = forward + right * (nx * tanX) + up * (ny * tanY);
    direction.normalize();
    // The ray is a segment ending at the far plane, so anything beyond the far value is never hit.
    return irr::core::line3df(eye, eye + direction * camera->getFarValue());
}

// Applies the transform to produce world-space triangles. Only 16-bit index buffers are read, and
// trailing indices that do not complete a triangle are ignored.
void MeshTriangles(const irr::scene::IMesh* mesh, const irr::core::matrix4& transform,
                   std::vector<irr::core::triangle3df>& out) {
    for (irr::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        const irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
        if (buffer->getIndexType() != irr::video::EIT_16BIT) {
            continue;
        }
        const irr::u16* indices = buffer->getIndices();
        for (irr::u32 i = 0; i + 2 < buffer->getIndexCount(); i += 3) {
            irr::core::triangle3df triangle(buffer->getPosition(indices[i]),
                                            buffer->getPosition(indices[i + 1]),
                                            buffer->getPosition(indices[i + 2]));
            transform.transformVect(triangle.pointA);
            transform.transformVect(triangle.pointB);
            transform.transformVect(triangle.pointC);
            out.push_back(triangle);
        }
    }
}

// The camera's axes as the pick ray builds them.
struct SCameraAxes {
    vector3df eye;
    vector3df forward;
    vector3df right;
    vector3df up;
    float tanX = 0.0f;
    float tanY = 0.0f;
};

// Builds the same axes Ray builds, so projection and picking agree.
SCameraAxes Axes(irr::scene::ICameraSceneNode* camera) {
    SCameraAxes axes;
    axes.eye = camera->getAbsolutePosition();
    axes.forward = camera->getTarget() - axes.eye;
    axes.forward.normalize();
    axes.right = camera->getUpVector().crossProduct(axes.forward);
    axes.right.normalize();
    axes.up = axes.forward.crossProduct(axes.right);
    axes.tanY = std::tan(camera->getFOV() / 2.0f);
    axes.tanX = axes.tanY * camera->getAspectRatio();
    return axes;
}

// The inverse of Ray: a world point to display pixels; false behind the camera's near plane.
bool ToDisplayPixels(const SCameraAxes& axes, float nearValue, const vector3df& point, float& px,
                     float& py) {
    // Depth is the distance along the view axis; a point at or in front of the near value, or a
    // degenerate field of view, cannot be projected.
    const vector3df d = point - axes.eye;
    const float depth = d.dotProduct(axes.forward);
    if (depth <= nearValue || axes.tanX <= 0.0f || axes.tanY <= 0.0f) {
        return false;
    }
    // Reverses Ray's offsets. Example: a point 10 deep and 5 to the right with tanX 1 gives nx
    // 0.5, which is px 600 on an 800-wide display.
    const float nx = d.dotProduct(axes.right) / (depth * axes.tanX);
    const float ny = d.dotProduct(axes.up) / (depth * axes.tanY);
    const float width = static_cast<float>(g_VideoDevice.DisplayWidth());
    const float height = static_cast<float>(g_VideoDevice.DisplayHeight());
    px = (nx + 1.0f) * 0.5f * width;
    py = (1.0f - ny) * 0.5f * height;
    return true;
}

irr::scene::ICameraSceneNode* CurrentCamera() {
    irr::scene::ISceneManager* scene = RendererScene();
    if (scene == nullptr || !g_VideoDevice.IsRenderer()) {
        return nullptr;
    }
    // The camera's chain is refreshed so that getAbsolutePosition reflects moves made since the
    // last draw.
    irr::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (camera != nullptr) {
        UpdateChain(camera);
    }
    return camera;
}

// Display pixels to the game's logical coordinates (the inverse of what the pick does).
void DisplayToLogical(float px, float py, int32_t& x, int32_t& y) {
    // Floor rounds a negative fraction down, so -0.5 becomes -1 rather than 0, before conversion
    // to logical coordinates.
    x = static_cast<int32_t>(std::floor(px));
    y = static_cast<int32_t>(std::floor(py));
    g_VideoDevice.ToLogical(x, y);
}

}  // namespace

// Each output pointer may be null and is then skipped. False when there is no renderer scene or
// active camera.
bool ActiveCameraPose(float position[3], float target[3], float* fieldOfView) {
    irr::scene::ICameraSceneNode* camera = CurrentCamera();
    if (camera == nullptr) {
        return false;
    }
    const vector3df eye = camera->getAbsolutePosition();
    const vector3df look = camera->getTarget();
    if (position != nullptr) {
        position[0] = eye.X;
        position[1] = eye.Y;
        position[2] = eye.Z;
    }
    if (target != nullptr) {
        target[0] = look.X;
        target[1] = look.Y;
        target[2] = look.Z;
    }
    if (fieldOfView != nullptr) {
        *fieldOfView = camera->getFOV();
    }
    return true;
}

// Projects one world point to logical coordinates. It fails when no camera is active, the point is
// null, or the point lies at or behind the near plane.
bool ProjectPoint3D(const float point[3], int32_t& x, int32_t& y) {
    irr::scene::ICameraSceneNode* camera = CurrentCamera();
    if (camera == nullptr || point == nullptr) {
        return false;
    }
    float px = 0.0f;
    float py = 0.0f;
    if (!ToDisplayPixels(Axes(camera), camera->getNearValue(),
                         vector3df(point[0], point[1], point[2]), px, py)) {
        return false;
    }
    DisplayToLogical(px, py, x, y);
    return true;
}

// Projects every vertex of the node and keeps the min and max as the rect's corners. If any single
// vertex lies behind the near plane, the whole call fails and rect is not written.
bool ProjectNode3DBounds(const CNode3D* node, SRect& rect) {
    irr::scene::ICameraSceneNode* camera = CurrentCamera();
    if (node == nullptr || camera == nullptr) {
        return false;
    }
    irr::scene::ISceneNode* sceneNode = CNode3DInternal::SceneNode(*node);
    if (sceneNode == nullptr || !sceneNode->isTrulyVisible()) {
        return false;
    }
    UpdateChain(sceneNode);
    std::vector<vector3df> points;
    // A rectangle faces the camera, so its corners depend on the camera and are asked for with it.
    if (node->Kind() == CNode3D::kKindRectangle) {
        vector3df corners[CBillboard3D::kCorners];
        static_cast<const CBillboard3D*>(sceneNode)->Corners(camera, corners);
        points.assign(corners, corners + CBillboard3D::kCorners);
    } else {
        const irr::scene::IMesh* mesh = nullptr;
        if (CNode3DInternal::Mesh(*node) != nullptr) {
            mesh = CNode3DInternal::Mesh(*node)->getMesh(0);
        } else {
            mesh = static_cast<irr::scene::IMeshSceneNode*>(sceneNode)->getMesh();
        }
        if (mesh == nullptr) {
            return false;
        }
        std::vector<irr::core::triangle3df> triangles;
        MeshTriangles(mesh, sceneNode->getAbsoluteTransformation(), triangles);
        for (const irr::core::triangle3df& triangle : triangles) {
            points.push_back(triangle.pointA);
            points.push_back(triangle.pointB);
            points.push_back(triangle.pointC);
        }
    }
    if (points.empty()) {
        return false;
    }
    const SCameraAxes axes = Axes(camera);
    float left = std::numeric_limits<float>::max();
    float top = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    float bottom = std::numeric_limits<float>::lowest();
    for (const vector3df& point : points) {
        float px = 0.0f;
        float py = 0.0f;
        if (!ToDisplayPixels(axes, camera->getNearValue(), point, px, py)) {
            return false;
        }
        left = std::min(left, px);
        top = std::min(top, py);
        right = std::max(right, px);
        bottom = std::max(bottom, py);
    }
    DisplayToLogical(left, top, rect.left, rect.top);
    DisplayToLogical(right, bottom, rect.right, rect.bottom);
    return true;
}

// Tests the pixel's ray against the node's world-space triangles and reports the hit nearest the
// camera. It fails for a hidden node, a missing camera or a missing mesh.
bool PickNode3D(const CNode3D* node, int32_t x, int32_t y, float* hit) {
    irr::scene::ISceneManager* scene = RendererScene();
    if (node == nullptr || scene == nullptr || !g_VideoDevice.IsRenderer()) {
        return false;
    }
    irr::scene::ISceneNode* sceneNode = CNode3DInternal::SceneNode(*node);
    irr::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (sceneNode == nullptr || camera == nullptr || !sceneNode->isTrulyVisible()) {
        return false;
    }
    UpdateChain(camera);
    UpdateChain(sceneNode);
    std::vector<irr::core::triangle3df> triangles;
    if (node->Kind() == CNode3D::kKindRectangle) {
        vector3df corners[CBillboard3D::kCorners];
        static_cast<const CBillboard3D*>(sceneNode)->Corners(camera, corners);
        // The rectangle becomes two triangles split along the diagonal from corner 0 to corner 2.
        triangles.emplace_back(corners[0], corners[2], corners[1]);
        triangles.emplace_back(corners[0], corners[3], corners[2]);
    } else {
        const irr::scene::IMesh* mesh = nullptr;
        if (CNode3DInternal::Mesh(*node) != nullptr) {
            mesh = CNode3DInternal::Mesh(*node)->getMesh(0);
        } else {
            mesh = static_cast<irr::scene::IMeshSceneNode*>(sceneNode)->getMesh();
        }
        if (mesh == nullptr) {
            return false;
        }
        MeshTriangles(mesh, sceneNode->getAbsoluteTransformation(), triangles);
    }
    int32_t displayX = x;
    int32_t displayY = y;
    float unusedW = 0.0f;
    float unusedH = 0.0f;
    // Logical coordinates are turned into display pixels; the two size outputs of ToDisplay are
    // not needed here.
    g_VideoDevice.ToDisplay(displayX, displayY, unusedW, unusedH);
    const irr::core::line3df ray =
        Ray(camera, static_cast<float>(displayX) + 0.5f, static_cast<float>(displayY) + 0.5f);
    bool found = false;
    float nearest = 0.0f;
    vector3df nearestPoint;
    for (const irr::core::triangle3df& triangle : triangles) {
        vector3df point;
        if (!triangle.getIntersectionWithLimitedLine(ray, point)) {
            continue;
        }
        // Squared distances compare in the same order as true distances, so no square root is
        // needed to find the nearest hit.
        const float distance = point.getDistanceFromSQ(ray.start);
        if (!found || distance < nearest) {
            found = true;
            nearest = distance;
            nearestPoint = point;
        }
    }
    // hit may be null, and it is written only when a triangle was hit.
    if (found && hit != nullptr) {
        hit[0] = nearestPoint.X;
        hit[1] = nearestPoint.Y;
        hit[2] = nearestPoint.Z;
    }
    return found;
}

// Pick ray through the active camera against a node's triangles.
#include "engine/video/Pick3D.h"

#include <cmath>
#include <vector>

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
    const float nx = 2.0f * px / width - 1.0f;
    const float ny = 1.0f - 2.0f * py / height;
    const float tanY = std::tan(camera->getFOV() / 2.0f);
    const float tanX = tanY * camera->getAspectRatio();
    vector3df direction = forward + right * (nx * tanX) + up * (ny * tanY);
    direction.normalize();
    return irr::core::line3df(eye, eye + direction * camera->getFarValue());
}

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

}  // namespace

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
        const float distance = point.getDistanceFromSQ(ray.start);
        if (!found || distance < nearest) {
            found = true;
            nearest = distance;
            nearestPoint = point;
        }
    }
    if (found && hit != nullptr) {
        hit[0] = nearestPoint.X;
        hit[1] = nearestPoint.Y;
        hit[2] = nearestPoint.Z;
    }
    return found;
}

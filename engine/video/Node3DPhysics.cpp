// 3D nodes and the physics world: transforms passed on to the collision geometry, geometry
// made and resized from the node's box or triangles, and the per-frame work of listed nodes
// (blinking and copying the rigid body's place back to the node).
#include <ode/ode.h>

#include "engine/video/IrrlichtInclude.h"

#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"

namespace {

// The device's physics world, or null when the device has none or it has not been created; each
// physics method below checks this before touching any ODE handle.
CPhysicsWorld* World() {
    CPhysicsWorld* world = g_VideoDevice.Physics();
    return world != nullptr && world->Exists() ? world : nullptr;
}

// Only an exact 90 is changed: 90 becomes 89, while 89.5, 180 or -90 pass through unchanged.
// SetRotation applies this to the collision geometry only; the scene node keeps the requested
// angle.
float ReplaceRightAngle(float degrees) {
    return degrees == CNode3D::kRightAngle ? CNode3D::kRightAngleReplacement : degrees;
}

// The collide hook hung on every geometry's SPhysicsData: it maps both sides back to their CNode3D
// through the data's node pointer and calls this node's callback with the other node, or with null
// when the other geometry carries no data. It runs inside the physics step, not the frame cycle.
void ContactThunk(SPhysicsData* self, SPhysicsData* other) {
    auto* node = static_cast<CNode3D*>(self->node);
    if (node != nullptr && node->callback != nullptr) {
        node->callback(node, other != nullptr ? static_cast<CNode3D*>(other->node) : nullptr);
    }
}

}  // namespace

// Does nothing once SceneAlive reports the scene node gone; otherwise the collision geometry, if
// any, is moved along with the scene node.
void CNode3D::SetPosition(float x, float y, float z) {
    if (!SceneAlive()) {
        return;
    }
    if (m_Geometry != nullptr) {
        dGeomSetPosition(static_cast<dGeomID>(m_Geometry), x, y, z);
    }
    m_SceneNode->setPosition(irr::core::vector3df(x, y, z));
}

void CNode3D::SetRotation(float x, float y, float z) {
    if (!SceneAlive()) {
        return;
    }
    if (m_Geometry != nullptr) {
        // A geometry turned by exactly a right angle is turned by one degree less.
        const irr::core::quaternion turn(
            irr::core::vector3df(ReplaceRightAngle(x), ReplaceRightAngle(y), ReplaceRightAngle(z)) *
            irr::core::DEGTORAD);
        // ODE orders a quaternion as w, x, y, z, while the Irrlicht quaternion is read as X, Y, Z,
        // W, so W is put first here.
        const dQuaternion q = {turn.W, turn.X, turn.Y, turn.Z};
        dGeomSetQuaternion(static_cast<dGeomID>(m_Geometry), q);
    }
    m_SceneNode->setRotation(irr::core::vector3df(x, y, z));
}

// Replaces any earlier physics objects, then sizes the new geometry from the scene node's unscaled
// bounding box. Example: an extent of 2×4×2 at scale 3 gives a 6×12×6 box, or a sphere of radius 3
// (half the X extent times the X scale). The capsule takes half the Y extent as radius and the X
// extent as length. It returns false without a world or scene node, for an unknown type, or when
// no mesh is found.
bool CNode3D::CreateGeometry(int32_t type, bool withBody) {
    CPhysicsWorld* world = World();
    if (world == nullptr || !SceneAlive()) {
        return false;
    }
    ReleasePhysics();
    dSpaceID space = static_cast<dSpaceID>(world->Space());
    const irr::core::vector3df extent = m_SceneNode->getBoundingBox().getExtent();
    dGeomID geometry = nullptr;
    switch (type) {
        case kGeometryBox:
            geometry = dCreateBox(space, extent.X * m_Scale[0], extent.Y * m_Scale[1],
                                  extent.Z * m_Scale[2]);
            break;
        case kGeometrySphere:
            geometry = dCreateSphere(space, extent.X / 2.0f * m_Scale[0]);
            break;
        case kGeometryCapsule:
            geometry = dCreateCapsule(space, extent.Y / 2.0f, extent.X);
            break;
        case kGeometryTriangles: {
            // An animated mesh gives its first frame. Otherwise only cube, sphere and plain mesh
            // scene nodes are read as mesh nodes, so a rectangle gets no triangles.
            irr::scene::IMesh* mesh = nullptr;
            if (m_Mesh != nullptr) {
                mesh = m_Mesh->getMesh(0);
            } else if (m_SceneNode->getType() == irr::scene::ESNT_CUBE ||
                       m_SceneNode->getType() == irr::scene::ESNT_SPHERE ||
                       m_SceneNode->getType() == irr::scene::ESNT_MESH) {
                mesh = static_cast<irr::scene::IMeshSceneNode*>(m_SceneNode)->getMesh();
            }
            if (mesh == nullptr) {
                return false;
            }
            m_TriangleVertices.clear();
            m_TriangleIndices.clear();
            for (irr::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
                const irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
                // Offsets this buffer's indices into the combined vertex list: after a first
                // buffer of 24 vertices, the second buffer's index 0 becomes 24.
                const uint32_t base = static_cast<uint32_t>(m_TriangleVertices.size() / 3);
                for (irr::u32 v = 0; v < buffer->getVertexCount(); ++v) {
                    const irr::core::vector3df& p = buffer->getPosition(v);
                    m_TriangleVertices.insert(m_TriangleVertices.end(), {p.X, p.Y, p.Z});
                }
                // Only buffers with 16-bit indices add triangles; other buffers still add their
                // vertices, which then go unreferenced.
                if (buffer->getIndexType() != irr::video::EIT_16BIT) {
                    continue;
                }
                for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i) {
                    m_TriangleIndices.push_back(base + buffer->getIndices()[i]);
                }
            }
            // Set before the call so RebuildTriangles' guard lets it through while m_Geometry is
            // still null; it builds the trimesh into m_Geometry, which is read back here.
            m_GeometryType = kGeometryTriangles;
            RebuildTriangles();
            geometry = static_cast<dGeomID>(m_Geometry);
            break;
        }
        default:
            return false;
    }
    if (geometry == nullptr) {
        return false;
    }
    m_Geometry = geometry;
    m_GeometryType = type;
    // Friction, bounce and creep are copied as floats here and again every frame by UpdateFrame,
    // so later changes to the public fields still reach NearCallback.
    m_PhysicsData.friction = static_cast<float>(friction);
    m_PhysicsData.bounce = static_cast<float>(bounce);
    m_PhysicsData.creep = static_cast<float>(creep);
    m_PhysicsData.collide = ContactThunk;
    // The geometry keeps a pointer into this node, so the node must not move in memory while the
    // geometry exists.
    dGeomSetData(geometry, &m_PhysicsData);
    const irr::core::vector3df at = m_SceneNode->getPosition();
    dGeomSetPosition(geometry, at.X, at.Y, at.Z);
    // The body starts at the geometry's place. Once attached with dGeomSetBody, the body's motion
    // carries the geometry, and UpdateFrame copies that motion back to the scene node.
    if (withBody) {
        dBodyID body = dBodyCreate(static_cast<dWorldID>(world->World()));
        dBodySetPosition(body, at.X, at.Y, at.Z);
        dGeomSetBody(geometry, body);
        m_Body = body;
    }
    return true;
}

// Resizes the current geometry to m_Scale. The guard lets a missing geometry through only for the
// triangle type, which is the first build from CreateGeometry. Box and sphere are resized in
// place; a trimesh is rebuilt.
void CNode3D::RebuildTriangles() {
    CPhysicsWorld* world = World();
    if (world == nullptr || !SceneAlive() ||
        (m_Geometry == nullptr && m_GeometryType != kGeometryTriangles)) {
        return;
    }
    dGeomID geometry = static_cast<dGeomID>(m_Geometry);
    const irr::core::vector3df extent = m_SceneNode->getBoundingBox().getExtent();
    switch (m_GeometryType) {
        case kGeometryBox:
            dGeomBoxSetLengths(geometry, extent.X * m_Scale[0], extent.Y * m_Scale[1],
                               extent.Z * m_Scale[2]);
            return;
        case kGeometrySphere:
            dGeomSphereSetRadius(geometry, extent.X / 2.0f * m_Scale[0]);
            return;
        case kGeometryCapsule:
            dGeomCapsuleSetParams(geometry, extent.Y / 2.0f, extent.X);
            return;
        case kGeometryTriangles:
            break;
        default:
            return;
    }
    if (m_TriangleVertices.empty() || m_TriangleIndices.empty()) {
        return;
    }
    // A triangle mesh cannot be rescaled: build a new one from the scaled vertices.
    m_ScaledVertices = m_TriangleVertices;
    // Each coordinate is scaled by its own axis (i % 3). Example: vertex (1, 2, 3) at scale (2, 2,
    // 1) becomes (2, 4, 3).
    for (size_t i = 0; i < m_ScaledVertices.size(); ++i) {
        m_ScaledVertices[i] *= m_Scale[i % 3];
    }
    // The old geometry's body and position are kept, so the replacement sits where the old one was
    // and stays attached to the same body.
    dBodyID body = geometry != nullptr ? dGeomGetBody(geometry) : nullptr;
    dReal position[3] = {0, 0, 0};
    if (geometry != nullptr) {
        const dReal* at = dGeomGetPosition(geometry);
        position[0] = at[0];
        position[1] = at[1];
        position[2] = at[2];
        dGeomDestroy(geometry);
    }
    // The old mesh data is freed only after the geometry that used it has been destroyed.
    if (m_TriangleData != nullptr) {
        dGeomTriMeshDataDestroy(static_cast<dTriMeshDataID>(m_TriangleData));
    }
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    // Vertex stride is one x, y, z triple and index stride three indices. The geometry reads from
    // m_ScaledVertices and m_TriangleIndices, so neither may change while this trimesh exists.
    dGeomTriMeshDataBuildSingle(data, m_ScaledVertices.data(), 3 * sizeof(float),
                                static_cast<int>(m_ScaledVertices.size() / 3),
                                m_TriangleIndices.data(),
                                static_cast<int>(m_TriangleIndices.size()), 3 * sizeof(uint32_t));
    m_TriangleData = data;
    dGeomID rebuilt =
        dCreateTriMesh(static_cast<dSpaceID>(world->Space()), data, nullptr, nullptr, nullptr);
    // Same SPhysicsData as before, so contact rules and ContactThunk carry over to the rebuilt
    // geometry.
    dGeomSetData(rebuilt, &m_PhysicsData);
    dGeomSetPosition(rebuilt, position[0], position[1], position[2]);
    if (body != nullptr) {
        dGeomSetBody(rebuilt, body);
    }
    m_Geometry = rebuilt;
}

// With a world, the geometry is destroyed before the body and mesh data it refers to; without one,
// the handles are only dropped. In either case the node ends with no geometry type and empty
// triangle arrays.
void CNode3D::ReleasePhysics() {
    if (World() != nullptr) {
        if (m_Geometry != nullptr) {
            dGeomDestroy(static_cast<dGeomID>(m_Geometry));
        }
        if (m_Body != nullptr) {
            dBodyDestroy(static_cast<dBodyID>(m_Body));
        }
        if (m_TriangleData != nullptr) {
            dGeomTriMeshDataDestroy(static_cast<dTriMeshDataID>(m_TriangleData));
        }
    }
    m_Geometry = nullptr;
    m_Body = nullptr;
    m_TriangleData = nullptr;
    m_GeometryType = kGeometryNone;
    m_TriangleVertices.clear();
    m_TriangleIndices.clear();
    m_ScaledVertices.clear();
}

void CNode3D::UpdateFrame(uint64_t now, uint64_t frequency, bool physics) {
    if (!SceneAlive()) {
        return;
    }
    // A blinkPeriod of 0 turns blinking off. Example: with frequency 1000 ticks per second and
    // blinkPeriod 0.5, visibility flips and the next flip falls 500 ticks later.
    if (blinkPeriod != 0.0f && now >= nextToggle) {
        nextToggle = now + static_cast<uint64_t>(static_cast<double>(frequency) *
                                                 static_cast<double>(blinkPeriod));
        m_SceneNode->setVisible(!m_SceneNode->isVisible());
    }
    m_PhysicsData.friction = static_cast<float>(friction);
    m_PhysicsData.bounce = static_cast<float>(bounce);
    m_PhysicsData.creep = static_cast<float>(creep);
    // Copies the body's pose to the scene node. ODE returns w, x, y, z, reordered into Irrlicht's
    // x, y, z, w constructor. toEuler yields radians, which are converted to degrees for
    // setRotation.
    if (physics && m_Body != nullptr && World() != nullptr) {
        dBodyID body = static_cast<dBodyID>(m_Body);
        const dReal* at = dBodyGetPosition(body);
        const dReal* q = dBodyGetQuaternion(body);
        m_SceneNode->setPosition(irr::core::vector3df(
            static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2])));
        irr::core::vector3df euler;
        irr::core::quaternion(static_cast<float>(q[1]), static_cast<float>(q[2]),
                              static_cast<float>(q[3]), static_cast<float>(q[0]))
            .toEuler(euler);
        m_SceneNode->setRotation(euler * irr::core::RADTODEG);
    }
}

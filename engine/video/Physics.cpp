// Rigid-body world on ODE: creation, contact generation and the fast step.
#include "engine/video/Physics.h"

#include <algorithm>

#include <ode/ode.h>

// Starts from scratch by destroying any earlier world. If any of the world, space or contact group
// cannot be made, Destroy frees what was made and closes ODE, so Exists stays false.
bool CPhysicsWorld::Create() {
    Destroy();
    if (dInitODE2(0) == 0) {
        return false;
    }
    // Set before the allocations so that Destroy pairs dInitODE2 with dCloseODE even when creation
    // fails part-way.
    m_Initialised = true;
    dWorldID world = dWorldCreate();
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    dJointGroupID contacts = dJointGroupCreate(0);
    m_World = world;
    m_Space = space;
    m_Contacts = contacts;
    if (world == nullptr || space == nullptr || contacts == nullptr) {
        Destroy();
        return false;
    }
    dWorldSetGravity(world, kGravity[0], kGravity[1], kGravity[2]);
    dWorldSetCFM(world, 0);
    return true;
}

// Frees the contact group, then the space, then the world. Handles become null and the init flag
// clears, so a second call does nothing.
void CPhysicsWorld::Destroy() {
    if (m_Contacts != nullptr) {
        dJointGroupDestroy(static_cast<dJointGroupID>(m_Contacts));
    }
    if (m_Space != nullptr) {
        dSpaceDestroy(static_cast<dSpaceID>(m_Space));
    }
    if (m_World != nullptr) {
        dWorldDestroy(static_cast<dWorldID>(m_World));
    }
    m_Contacts = m_Space = m_World = nullptr;
    if (m_Initialised) {
        dCloseODE();
        m_Initialised = false;
    }
}

// Called for each pair of geometries whose bounds overlap. Bodies already joined by a non-contact
// joint are skipped.
void CPhysicsWorld::NearCallback(void* data, void* a, void* b) {
    CPhysicsWorld* self = static_cast<CPhysicsWorld*>(data);
    dGeomID geomA = static_cast<dGeomID>(a);
    dGeomID geomB = static_cast<dGeomID>(b);
    dBodyID bodyA = dGeomGetBody(geomA);
    dBodyID bodyB = dGeomGetBody(geomB);
    if (bodyA != nullptr && bodyB != nullptr &&
        dAreConnectedExcluding(bodyA, bodyB, dJointTypeContact) != 0) {
        return;
    }
    SPhysicsData* dataA = static_cast<SPhysicsData*>(dGeomGetData(geomA));
    SPhysicsData* dataB = static_cast<SPhysicsData*>(dGeomGetData(geomB));
    // A geometry without data collides with zero friction, bounce and creep.
    const SPhysicsData none;
    const SPhysicsData& pa = dataA != nullptr ? *dataA : none;
    const SPhysicsData& pb = dataB != nullptr ? *dataB : none;
    // The public contactsPerPair is clamped to the buffer: 0 gives 1, 500 gives 128.
    const int n = std::clamp(self->contactsPerPair, 1, kMaxContacts);
    dContact contact[kMaxContacts];
    for (int i = 0; i < n; ++i) {
        dSurfaceParameters& surface = contact[i].surface;
        surface = dSurfaceParameters{};
        surface.mode =
            dContactBounce | dContactSoftERP | dContactSlip1 | dContactSlip2 | dContactApprox1;
        // Friction is the sum of both sides. Bounce comes from the second geometry only. Each
        // side's creep drives its own slip direction.
        surface.mu = pa.friction + pb.friction;
        surface.bounce = pb.bounce;
        surface.soft_erp = kSoftErp;
        surface.slip1 = pa.creep;
        surface.slip2 = pb.creep;
    }
    // dCollide fills at most n contacts, writing each one's geom part at a dContact stride, so the
    // surface values set above stay in place.
    const int found = dCollide(geomA, geomB, n, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < found; ++i) {
        dJointID joint =
            dJointCreateContact(static_cast<dWorldID>(self->m_World),
                                static_cast<dJointGroupID>(self->m_Contacts), &contact[i]);
        // A null body attaches the contact to the static environment, which is how geometry
        // without a body still blocks bodies.
        dJointAttach(joint, bodyA, bodyB);
    }
    // Both collide hooks run for every near pair, even when dCollide found no contact points.
    if (dataA != nullptr && dataA->collide != nullptr) {
        dataA->collide(dataA, dataB);
    }
    if (dataB != nullptr && dataB->collide != nullptr) {
        dataB->collide(dataB, dataA);
    }
}

void CPhysicsWorld::Step() {
    if (m_World == nullptr || m_Space == nullptr || m_Contacts == nullptr) {
        return;
    }
    // Each round rebuilds contacts, advances kStepSize with 12 iterations, and empties the contact
    // group so that no joint outlives its round; one Step therefore advances 0.45 in total.
    for (int round = 0; round < 3; ++round) {
        dSpaceCollide(static_cast<dSpaceID>(m_Space), this,
                      [](void* data, dGeomID a, dGeomID b) { NearCallback(data, a, b); });
        dWorldSetQuickStepNumIterations(static_cast<dWorldID>(m_World),
                                        static_cast<int>(kStepIterations));
        dWorldQuickStep(static_cast<dWorldID>(m_World), kStepSize);
        dJointGroupEmpty(static_cast<dJointGroupID>(m_Contacts));
    }
}

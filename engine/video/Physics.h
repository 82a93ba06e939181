// CPhysicsWorld: the rigid-body world the video device steps on its worker thread (ODE).
//
// Exists only while physics is switched on. 3D nodes attach bodies and geometries to it and
// hang a SPhysicsData on each geometry (dGeomSetData) for the contact rules below.
#pragma once

#include <cstdint>

// Contact parameters and collision function of one 3D node.
struct SPhysicsData {
    float friction = 0.0f;
    float bounce = 0.0f;
    float creep = 0.0f;
    void (*collide)(SPhysicsData* self, SPhysicsData* other) = nullptr;
    void* node = nullptr;
};

class CPhysicsWorld {
public:
    static constexpr float kGravity[3] = {0.0f, -0.175f, 0.0f};
    static constexpr float kStepIterations = 12.0f;
    static constexpr float kStepSize = 0.15f;
    static constexpr int32_t kContactsPerPair = 24;
    static constexpr int32_t kMaxContacts = 128;
    static constexpr float kSoftErp = 0.7f;

    // False (and nothing allocated) when the library cannot set up a world.
    bool Create();
    void Destroy();
    bool Exists() const { return m_World != nullptr; }

    // One physics step of the frame: three rounds of collision and a fast step.
    void Step();

    void* World() const { return m_World; }  // dWorldID
    void* Space() const { return m_Space; }  // dSpaceID
    int32_t contactsPerPair = kContactsPerPair;

private:
    static void NearCallback(void* data, void* a, void* b);

    void* m_World = nullptr;
    void* m_Space = nullptr;
    void* m_Contacts = nullptr;
    bool m_Initialised = false;
};

// CNode3D: one object of the 3D scene: a textured rectangle facing the camera, a cube, a
// sphere, or a model loaded from a mesh file (from disk or from a data archive, with the
// mesh's textures read from the same archive).
//
// The media library makes them for ".model" and ".rectangle3d" items; the game moves, turns,
// scales, shows, hides and fades them, swaps their textures and attaches effects and a
// callback. A named node sits in the video device's 3D list, through which every frame blinks
// it, copies its rigid body (when physics runs) and calls its callback. On the plain-window
// kinds the operations do nothing. Irrlicht types appear only as forward declarations of
// private members; the engine reaches the renderer objects through Node3DInternal.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "engine/video/Physics.h"

namespace irr {
namespace scene {
class ISceneManager;
class ISceneNode;
class IAnimatedMesh;
}  // namespace scene
namespace video {
class ITexture;
}
}  // namespace irr

class CEffect;
class CNode2D;

class CNode3D {
public:
    static constexpr int32_t kKindModel = 0;
    static constexpr int32_t kKindRectangle = 1;
    static constexpr int32_t kKindCube = 2;
    static constexpr int32_t kKindSphere = 3;

    static constexpr int32_t kGeometryNone = 0;
    static constexpr int32_t kGeometryBox = 1;
    static constexpr int32_t kGeometrySphere = 2;
    static constexpr int32_t kGeometryCapsule = 3;
    static constexpr int32_t kGeometryTriangles = 4;

    static constexpr size_t kNameSize = 128;
    static constexpr size_t kPathLimit = 260;
    static constexpr float kDefaultCubeSize = 8.0f;
    static constexpr float kDefaultSphereRadius = 8.0f;
    static constexpr int32_t kDefaultSphereSegments = 16;
    static constexpr double kDefaultFriction = 0.025;
    // A geometry turned by exactly this many degrees on an axis gets kRightAngleReplacement.
    static constexpr float kRightAngle = 90.0f;
    static constexpr float kRightAngleReplacement = 89.0f;
    static constexpr const char* kRectangleName = "CNode3D::Rectangle";

    using Vec3 = std::array<float, 3>;
    // Called every 3D frame with a null `other` (dropped when it returns false), and from the
    // physics worker for every contact test with the other node.
    using Callback = bool (*)(CNode3D* node, CNode3D* other);

    CNode3D();
    ~CNode3D();
    CNode3D(const CNode3D&) = delete;
    CNode3D& operator=(const CNode3D&) = delete;

    // Kind 1 rectangle at `position` (or, without one, at the parameters) with `picture` (as
    // SetTexture); kind 2 cube of edge parameters[0] (default 8); kind 3 sphere of radius
    // parameters[0] (default 8) and parameters[1] segments (default 16). With a parent the node
    // moves with it. False when the renderer cannot make the node.
    bool Create(int32_t kind, CNode3D* parent, const float* parameters, const float* position,
                const char* picture);
    // An empty scene node: a pivot that other nodes hang on. False without a 3D renderer.
    bool CreateEmpty(CNode3D* parent);
    // Hangs this node under `parent` (null: the scene root), keeping its relative placement.
    bool SetParent(CNode3D* parent);
    // Material switches for the materials whose texture is named `textureName` (as FindMaterial;
    // null: every material); each switch left empty stays as it is. Returns the materials set.
    int32_t SetMaterialOptions(const char* textureName, std::optional<bool> backFaceCulling,
                               std::optional<bool> alphaChannel, std::optional<bool> anisotropic);
    // A mesh file from disk, "<archive>.dpk::<member>", or a member of the default archive.
    bool LoadModel(const char* path, CNode3D* parent, const char* password);

    // A picture path, a texture-pack path or null (clears the texture).
    bool SetTexture(const char* picture);
    // Shows a 2D node's picture (a picture drawn into at run time) as the texture; later
    // drawing into the node shows on the model too. The 2D node keeps ownership and must
    // outlive this use (or the texture be replaced first).
    bool SetTextureFromNode(const CNode2D& picture);

    void SetPosition(float x, float y, float z);
    void SetRotation(float x, float y, float z);
    void SetScale(float x, float y, float z);
    Vec3 GetPosition() const;
    // The position relative to the parent (what SetPosition set).
    Vec3 GetRelativePosition() const;
    Vec3 GetRotation() const;
    bool IsVisible() const;
    bool SetVisible(bool visible);
    void SetOpacity(float value);
    float GetWidth() const;
    float GetHeight() const;

    // True when one of the node's materials has a texture of this name (compared over the
    // length of the texture's name, any case).
    bool HasTexture(const char* name) const { return FindTexture(name) != nullptr; }
    int32_t FindMaterial(const char* name, int32_t firstIndex) const;

    // Names the node (at most 127 characters) and puts it at the end of the device's 3D list.
    void SetName(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* Name() const { return m_Name; }

    int32_t SetItem(int32_t index, void* item);
    void* GetItem(int32_t index) const;

    CEffect* AddEffect(CEffect* effect);
    // Deletes that effect, or all of them for null, and drops the callback.
    void RemoveEffect(CEffect* effect);
    const std::vector<std::unique_ptr<CEffect>>& Effects() const { return m_Effects; }

    // Frees effects, physics objects and the scene node; the texture too unless shared.
    void Release();

    // Physics (only while the device's physics world exists). The owner makes the collision
    // geometry (and optionally a rigid body) from the node's bounding box or its triangles.
    bool CreateGeometry(int32_t type, bool withBody);
    void* Body() const { return m_Body; }
    void* Geometry() const { return m_Geometry; }
    int32_t GeometryType() const { return m_GeometryType; }

    // The frame cycle's work on one listed node (installed into the video device).
    void UpdateFrame(uint64_t now, uint64_t frequency, bool physics);
    void RunCallback();

    bool HasSceneNode() const { return m_SceneNode != nullptr; }
    bool IsTextureShared() const { return m_SharedTexture != 0; }
    int32_t Kind() const { return m_Kind; }
    const float* RectangleSize() const { return m_RectangleSize; }
    const int32_t* RectanglePixelSize() const { return m_RectanglePixelSize; }
    const Vec3& Scale() const { return m_Scale; }

    double friction = kDefaultFriction;
    double bounce = 0.0;
    double creep = 0.0;
    float blinkPeriod = 0.0f;
    uint64_t nextToggle = 0;
    Callback callback = nullptr;

private:
    // The renderer objects, for the engine only (Node3DInternal.h).
    friend struct CNode3DInternal;
    irr::scene::ISceneNode* SceneNode() const { return m_SceneNode; }
    irr::scene::IAnimatedMesh* Mesh() const { return m_Mesh; }
    irr::video::ITexture* Texture() const { return m_Texture; }
    irr::video::ITexture* FindTexture(const char* name) const;
    bool SetTexture(irr::video::ITexture* picture);
    static std::string TextureName(const irr::video::ITexture* texture);
    irr::scene::ISceneNode* ParentSceneNode(const CNode3D* parent) const;

    bool SetPictureTexture(const char* picture);
    bool ApplyPicture(irr::video::ITexture* texture, const SRect& rect, bool rotated,
                      const char* name);
    void ApplyRectangleSize();
    void SetNameOnly(const char* name);
    void ReleasePhysics();
    bool SceneAlive() const;
    void RebuildTriangles();

    irr::scene::IAnimatedMesh* m_Mesh = nullptr;
    irr::scene::ISceneNode* m_SceneNode = nullptr;
    irr::scene::ISceneNode* m_Parent = nullptr;
    // The renderer (CVideoDevice::Generation) the node was made in: one closed since then took
    // the scene node with it.
    uint64_t m_Generation = 0;
    irr::video::ITexture* m_Texture = nullptr;
    uint8_t m_SharedTexture = 0;
    float m_RectangleSize[2] = {0.0f, 0.0f};
    int32_t m_RectanglePixelSize[2] = {0, 0};
    int32_t m_Kind = kKindModel;
    void* m_Body = nullptr;
    void* m_Geometry = nullptr;
    int32_t m_GeometryType = kGeometryNone;
    std::vector<float> m_TriangleVertices;  // x, y, z per vertex, unscaled
    std::vector<uint32_t> m_TriangleIndices;
    std::vector<float> m_ScaledVertices;  // what the current triangle geometry reads
    void* m_TriangleData = nullptr;
    SPhysicsData m_PhysicsData;
    Vec3 m_Scale = {1.0f, 1.0f, 1.0f};
    char m_Name[kNameSize] = {};
    std::vector<std::unique_ptr<CEffect>> m_Effects;
    std::vector<void*> m_Items;
};

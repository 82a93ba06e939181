// 3D nodes: creation, models from archives, textures, transforms, names and release.
#include "engine/video/Node3D.h"
#include "engine/core/TextUtil.h"
#include "engine/video/Node3DInternal.h"

#include <strings.h>
#include <unistd.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/video/IrrlichtInclude.h"

#include "engine/assets/ArchivePaths.h"
#include "engine/core/Eng.h"
#include "engine/video/Billboard3D.h"
#include "engine/video/Effect.h"
#include "engine/video/ModelChecks.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node2DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// Gives the renderer's scene manager only while the video device is in renderer mode and null
// otherwise, so Create and CreateEmpty return false before they touch the node.
irr::scene::ISceneManager* Scene() {
    return g_VideoDevice.IsRenderer() ? RendererScene() : nullptr;
}

// Takes a reference to a scene node the scene made (the scene graph holds the other).
irr::scene::ISceneNode* Held(irr::scene::ISceneNode* node) {
    // A failed add returns null, which passes through unchanged; the callers then see a dead scene
    // through SceneAlive or a null check.
    if (node != nullptr) {
        node->grab();
    }
    return node;
}

// A path counts as a disk file only if it can be opened for reading. LoadModel uses this to choose
// between the disk and an archive.
bool DiskFileOpens(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// The part of the picture's texture that is the picture: pictures sit in the top-left corner
// of a texture padded to powers of two; pack entries anywhere in the pack image.
struct SPicture {
    irr::video::ITexture* texture = nullptr;
    SRect rect = {0, 0, 0, 0};
    bool rotated = false;
};

// The temporary CNode2D does the decoding. Only its texture pointer and rectangle are copied out.
// A pack entry uses its source rectangle; any other picture uses the whole image from 0,0.
bool LoadPicture(const char* path, SPicture& out) {
    CNode2D loader;
    loader.mipMaps = 1;  // a 3D material shows it at any size
    if (!loader.Load(path) || CNode2DInternal::Texture(loader) == nullptr) {
        return false;
    }
    out.texture = CNode2DInternal::Texture(loader);
    out.rect =
        loader.inPack != 0 ? loader.sourceRect : SRect{0, 0, loader.imageWidth, loader.imageHeight};
    out.rotated = loader.packRotation != 0.0f;
    // The texture stays in the renderer's cache, shared with every other user of the picture.
    loader.shared = 1;
    return true;
}

}  // namespace

// The physics data points back at its owning node.
CNode3D::CNode3D() {
    m_PhysicsData.node = this;
}

// Release runs first, so the scene node, effects and physics go before the node leaves its groups.
CNode3D::~CNode3D() {
    Release();
    CEng::RemoveFromGroups(this);
}

// A scene node recorded under another generation of the video device counts as gone, even though
// the pointer is still set. Every query and setter below checks this before it touches
// m_SceneNode.
bool CNode3D::SceneAlive() const {
    return m_SceneNode != nullptr && m_Generation == g_VideoDevice.Generation() &&
           RendererScene() != nullptr;
}

// A null result makes the library's add calls hang the new node on the scene root.
irr::scene::ISceneNode* CNode3D::ParentSceneNode(const CNode3D* parent) const {
    // A node cannot hang below itself: its own scene node goes when it is made again.
    return parent != nullptr && parent != this ? parent->m_SceneNode : nullptr;
}

// The scene is checked before Release, so a failing call on a device that is not a renderer leaves
// the current node untouched. The parent is looked up before Release clears this node's own scene
// node.
bool CNode3D::Create(int32_t kind, CNode3D* parentNode, const float* parameters,
                     const float* position, const char* picture) {
    irr::scene::ISceneManager* scene = Scene();
    if (scene == nullptr) {
        return false;
    }
    irr::scene::ISceneNode* parent = ParentSceneNode(parentNode);
    Release();
    m_Parent = parent;
    m_Generation = g_VideoDevice.Generation();
    // A rectangle without a position takes its place from the parameters.
    const float* place = position != nullptr ? position : parameters;
    // Only the rectangle uses this point. Cube and sphere read their parameters only as sizes and
    // start at the parent's origin.
    const irr::core::vector3df at = place != nullptr
                                        ? irr::core::vector3df(place[0], place[1], place[2])
                                        : irr::core::vector3df(0.0f, 0.0f, 0.0f);
    switch (kind) {
        case kKindRectangle: {
            // The billboard starts as a 1 by 1 quad. ApplyPicture replaces that size once a
            // picture is set.
            auto* billboard =
                new CBillboard3D(parent != nullptr ? parent : scene->getRootSceneNode(), scene, at,
                                 irr::core::dimension2df(1.0f, 1.0f));
            m_SceneNode = billboard;  // the node keeps the reference `new` gave it
            m_Kind = kKindRectangle;
            // m_Kind is set before SetTexture so that ApplyPicture takes the rectangle branch for
            // this node.
            m_RectangleSize[0] = m_RectangleSize[1] = 1.0f;
            billboard->getMaterial(0).MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
            billboard->getMaterial(0).Lighting = false;
            SetTexture(picture);
            billboard->setPosition(at);
            billboard->setRotation(irr::core::vector3df(0.0f, 0.0f, 0.0f));
            billboard->setVisible(true);
            return true;
        }
        case kKindCube: {
            // A missing or zero edge falls back to kDefaultCubeSize.
            const float edge =
                parameters != nullptr && parameters[0] != 0.0f ? parameters[0] : kDefaultCubeSize;
            m_SceneNode = Held(scene->addCubeSceneNode(edge, parent));
            break;
        }
        case kKindSphere: {
            const float radius = parameters != nullptr && parameters[0] != 0.0f
                                     ? parameters[0]
                                     : kDefaultSphereRadius;
            // The segment count is truncated from a float. For example, 12.7 gives 12, and 0 gives
            // kDefaultSphereSegments.
            const int32_t segments = parameters != nullptr && parameters[1] != 0.0f
                                         ? static_cast<int32_t>(parameters[1])
                                         : kDefaultSphereSegments;
            m_SceneNode = Held(scene->addSphereSceneNode(radius, segments, parent));
            break;
        }
        default:
            return false;
    }
    // This fails when the add call returned null.
    if (!SceneAlive()) {
        return false;
    }
    // The kind is set before the texture, so ApplyPicture maps the picture through the texture
    // matrix rather than through billboard corners.
    m_Kind = kind;
    SetTexture(picture);
    return true;
}

// An empty node is filed as a model kind. The result only says whether the add call produced a
// scene node.
bool CNode3D::CreateEmpty(CNode3D* parentNode) {
    irr::scene::ISceneManager* scene = Scene();
    if (scene == nullptr) {
        return false;
    }
    irr::scene::ISceneNode* parent = ParentSceneNode(parentNode);
    Release();
    m_Parent = parent;
    m_Generation = g_VideoDevice.Generation();
    m_SceneNode = Held(scene->addEmptySceneNode(parent));
    m_Kind = kKindModel;
    return m_SceneNode != nullptr;
}

// A null parent means the scene root. The call is refused when the target has no scene node or is
// this node's own scene node.
bool CNode3D::SetParent(CNode3D* parent) {
    if (!SceneAlive()) {
        return false;
    }
    irr::scene::ISceneNode* to =
        parent != nullptr ? parent->SceneNode() : RendererScene()->getRootSceneNode();
    if (to == nullptr || to == m_SceneNode) {
        return false;
    }
    m_SceneNode->setParent(to);
    m_Parent = to;
    return true;
}

// An option left empty keeps each material's current value. The result counts the materials
// touched.
int32_t CNode3D::SetMaterialOptions(const char* textureName, std::optional<bool> backFaceCulling,
                                    std::optional<bool> alphaChannel,
                                    std::optional<bool> anisotropic) {
    if (!SceneAlive()) {
        return 0;
    }
    int32_t changed = 0;
    const irr::u32 count = m_SceneNode->getMaterialCount();
    for (irr::u32 i = 0; i < count; ++i) {
        // With a name, the loop jumps to the next matching material and stops at the first miss.
        // For example, with four materials where 1 and 3 match: i=0 jumps to 1, then i=2 jumps to
        // 3, then i=4 ends, and the call returns 2. Without a name, every material is changed.
        if (textureName != nullptr) {
            const int32_t match = FindMaterial(textureName, static_cast<int32_t>(i));
            if (match < 0) {
                break;
            }
            i = static_cast<irr::u32>(match);
        }
        irr::video::SMaterial& material = m_SceneNode->getMaterial(i);
        if (backFaceCulling.has_value()) {
            material.BackfaceCulling = *backFaceCulling;
        }
        if (alphaChannel.has_value()) {
            material.MaterialType =
                *alphaChannel ? irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL : irr::video::EMT_SOLID;
        }
        if (anisotropic.has_value()) {
            material.setFlag(irr::video::EMF_ANISOTROPIC_FILTER, *anisotropic);
        }
        ++changed;
    }
    return changed;
}

// The archive is selected before Release and before the plain-window check, so the reader's
// selection changes even when no model gets loaded.
bool CNode3D::LoadModel(const char* path, CNode3D* parentNode, const char* password) {
    if (path == nullptr) {
        return false;
    }
    irr::scene::ISceneNode* parent = ParentSceneNode(parentNode);
    // The renderer's file reader follows this selection; the mesh's textures then come from
    // the same archive as the mesh.
    const char* member = path;
    if (DiskFileOpens(path)) {
        CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    } else if (ContainsNoCase(path, ".dpk::")) {
        // ContainsNoCase has already found ".dpk::", so a "::" is present. Everything before the
        // first "::" names the archive and everything after it names the member. For example,
        // "data/a.dpk::m/b.x" gives archive "data/a.dpk" and member "m/b.x".
        const char* split = std::strstr(path, "::");
        const std::string archive(path, static_cast<size_t>(split - path));
        CReadFile_SetRARArchiveFilenameAndPassword(archive.c_str(), password);
        member = split + 2;
    } else {
        CReadFile_SetRARArchiveFilenameAndPassword(GetDefaultArchive(), password);
    }
    Release();
    // Without a renderer there is no scene. The node only records the path as its name and reports
    // success.
    if (g_VideoDevice.IsPlainWindow()) {
        SetName("%s", path);
        return true;
    }
    irr::scene::ISceneManager* scene = Scene();
    if (scene == nullptr) {
        return false;
    }
    // Only DirectX text models are checked before the library reads them (its other model
    // loaders trust their files as much), and the game's models are all of that kind.
    if (!IsXModelName(member)) {
        // The check reads the member name, so an archive prefix does not affect it.
        CEng::ReportError("CNode3D", "Refused \"%s\": models are DirectX \".x\" files", path);
        return false;
    }
    m_Parent = parent;
    m_Generation = g_VideoDevice.Generation();
    m_Mesh = scene->getMesh(member);
    if (m_Mesh == nullptr) {
        return false;
    }
    m_SceneNode = Held(scene->addAnimatedMeshSceneNode(m_Mesh, parent));
    m_Kind = kKindModel;
    // This fails when no animated mesh node could be made. The name is set only after success.
    if (!SceneAlive()) {
        return false;
    }
    // The name keeps the full path, archive part included.
    SetName("%s", path);
    return true;
}

bool CNode3D::SetPictureTexture(const char* picture) {
    SPicture loaded;
    // A path of kPathLimit characters or more is refused before any loading.
    if (std::strlen(picture) >= kPathLimit || !LoadPicture(picture, loaded)) {
        return false;
    }
    return ApplyPicture(loaded.texture, loaded.rect, loaded.rotated, picture);
}

bool CNode3D::SetTextureFromNode(const CNode2D& picture) {
    // The 2D node's texture is used as it stands, with no loading. The rectangle follows the same
    // pack rule as LoadPicture.
    irr::video::ITexture* texture = CNode2DInternal::Texture(picture);
    if (!SceneAlive() || texture == nullptr || !picture.HasPicture()) {
        return false;
    }
    const SRect rect = picture.inPack != 0 ? picture.sourceRect
                                           : SRect{0, 0, picture.imageWidth, picture.imageHeight};
    if (!ApplyPicture(texture, rect, picture.packRotation != 0.0f, picture.Name())) {
        return false;
    }
    // The 2D node keeps its texture; the material only shows it.
    m_SharedTexture = 1;
    return true;
}

// Texture coordinates come from the picture's pixel rectangle divided by the texture's original
// size. For example, a 100x50 picture in a 128x64 texture gives right = 100/128 = 0.78125 and
// bottom = 50/64 = 0.78125.
bool CNode3D::ApplyPicture(irr::video::ITexture* texture, const SRect& rect, bool rotated,
                           const char* name) {
    m_Texture = texture;
    // Pictures come from the renderer's cache, which other nodes share: never removed here.
    m_SharedTexture = 1;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const irr::core::dimension2d<irr::u32> textureSize = m_Texture->getOriginalSize();
    const float tw = static_cast<float>(textureSize.Width);
    const float th = static_cast<float>(textureSize.Height);
    const float left = static_cast<float>(rect.left) / tw;
    const float top = static_cast<float>(rect.top) / th;
    const float right = static_cast<float>(rect.right) / tw;
    const float bottom = static_cast<float>(rect.bottom) / th;
    if (m_Kind == kKindRectangle) {
        // Sizes in display units: one display width is one world unit.
        const float k = 1.0f / static_cast<float>(g_VideoDevice.DisplayWidth());
        m_RectanglePixelSize[0] = rotated ? height : width;
        m_RectanglePixelSize[1] = rotated ? width : height;
        m_RectangleSize[0] = k * static_cast<float>(m_RectanglePixelSize[0]);
        m_RectangleSize[1] = k * static_cast<float>(m_RectanglePixelSize[1]);
        ApplyRectangleSize();
        // The picture's corners (top-left, top-right, bottom-right, bottom-left) go round the
        // billboard from corner 2, or from corner 3 for a turned entry, which shows it upright.
        const irr::core::vector2df corners[4] = {
            {left, top}, {right, top}, {right, bottom}, {left, bottom}};
        irr::core::vector2df coordinates[CBillboard3D::kCorners];
        // With start 2, top-left goes to slot 2, top-right to 1, bottom-right to 0 and bottom-left
        // to 3. With start 3, the order is slots 3, 2, 1, 0.
        const int start = rotated ? 3 : 2;
        for (int i = 0; i < 4; ++i) {
            coordinates[(start - i + 4) % 4] = corners[i];
        }
        static_cast<CBillboard3D*>(m_SceneNode)->SetTextureCoordinates(coordinates);
    } else {
        // Other nodes keep their own texture coordinates: map them onto the picture's part.
        irr::core::matrix4 transform;
        // The matrix maps each coordinate u to u*(right-left)+left, so 0..1 lands on the picture's
        // part of the texture, and likewise for v.
        transform.setTextureScale(right - left, bottom - top);
        transform.setTextureTranslate(left, top);
        // Every material gets the same transform, but only texture layer 0 receives the picture
        // below.
        for (irr::u32 i = 0; i < m_SceneNode->getMaterialCount(); ++i) {
            m_SceneNode->getMaterial(i).setTextureMatrix(0, transform);
        }
    }
    m_SceneNode->setMaterialTexture(0, m_Texture);
    char label[kNameSize];
    // The label uses kRectangleName for every kind of node and is cut to kNameSize by snprintf.
    std::snprintf(label, sizeof(label), "%s( %s )", kRectangleName, name);
    SetName("%s", label);
    return true;
}

bool CNode3D::SetTexture(const char* picture) {
    if (!SceneAlive()) {
        return false;
    }
    // A null picture clears texture layer 0. Rectangle size and texture matrices stay as they
    // were.
    if (picture == nullptr) {
        m_SceneNode->setMaterialTexture(0, nullptr);
        m_Texture = nullptr;
        m_SharedTexture = 0;
        return true;
    }
    return SetPictureTexture(picture);
}

// A texture passed in directly is marked unshared. Release then removes it from the driver while
// the scene is alive.
bool CNode3D::SetTexture(irr::video::ITexture* picture) {
    if (!SceneAlive()) {
        return false;
    }
    m_Texture = picture;
    m_SharedTexture = 0;
    m_SceneNode->setMaterialTexture(0, picture);
    if (picture != nullptr) {
        // A null texture leaves the node's previous name.
        SetName("%s", picture->getName().getPath().c_str());
    }
    return true;
}

// The quad's size is the picture size times the x and y scale. For example, 0.125 with an x scale
// of 2 gives 0.25. ApplyPicture and SetScale both call this.
void CNode3D::ApplyRectangleSize() {
    if (m_Kind == kKindRectangle && SceneAlive()) {
        static_cast<CBillboard3D*>(m_SceneNode)
            ->setSize(irr::core::dimension2df(m_RectangleSize[0] * m_Scale[0],
                                              m_RectangleSize[1] * m_Scale[1]));
    }
}

// On a dead scene the call returns before m_Scale changes, so the stored scale stays at its old
// value.
void CNode3D::SetScale(float x, float y, float z) {
    if (!SceneAlive()) {
        return;
    }
    m_Scale = {x, y, z};
    ApplyRectangleSize();
    m_SceneNode->setScale(irr::core::vector3df(x, y, z));
    RebuildTriangles();
}

CNode3D::Vec3 CNode3D::GetPosition() const {
    if (!SceneAlive()) {
        return {0.0f, 0.0f, 0.0f};
    }
    // The absolute position is only recomputed on a draw unless asked for.
    m_SceneNode->updateAbsolutePosition();
    const irr::core::vector3df at = m_SceneNode->getAbsolutePosition();
    return {at.X, at.Y, at.Z};
}

CNode3D::Vec3 CNode3D::GetRelativePosition() const {
    if (m_SceneNode == nullptr) {
        return {0.0f, 0.0f, 0.0f};
    }
    const irr::core::vector3df at = m_SceneNode->getPosition();
    return {at.X, at.Y, at.Z};
}

CNode3D::Vec3 CNode3D::GetRotation() const {
    if (!SceneAlive()) {
        return {0.0f, 0.0f, 0.0f};
    }
    const irr::core::vector3df r = m_SceneNode->getRotation();
    return {r.X, r.Y, r.Z};
}

// This is false both for a hidden node and for a node without a live scene.
bool CNode3D::IsVisible() const {
    return SceneAlive() && m_SceneNode->isVisible();
}

// Returns the visibility from before the change, or false when there is no live scene.
bool CNode3D::SetVisible(bool visible) {
    if (!SceneAlive()) {
        return false;
    }
    const bool previous = m_SceneNode->isVisible();
    m_SceneNode->setVisible(visible);
    return previous;
}

void CNode3D::SetOpacity(float value) {
    if (!SceneAlive()) {
        return;
    }
    // The value is clamped to 0..1 and then truncated. For example, 0.5 gives alpha 127, since
    // 127.5 is cut.
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    const irr::u32 alpha = static_cast<irr::u32>(value * 255.0f);
    // A rectangle carries its opacity in the billboard's top and bottom colours. Other kinds set
    // the diffuse alpha of each material.
    if (m_Kind == kKindRectangle) {
        auto* billboard = static_cast<CBillboard3D*>(m_SceneNode);
        irr::video::SColor top;
        irr::video::SColor bottom;
        billboard->getColor(top, bottom);
        top.setAlpha(alpha);
        bottom.setAlpha(alpha);
        billboard->setColor(top, bottom);
        return;
    }
    for (irr::u32 i = 0; i < m_SceneNode->getMaterialCount(); ++i) {
        m_SceneNode->getMaterial(i).DiffuseColor.setAlpha(alpha);
    }
}

float CNode3D::GetWidth() const {
    if (!SceneAlive()) {
        return 0.0f;
    }
    if (m_Kind == kKindRectangle) {
        // The quad's size already holds the scale.
        return static_cast<CBillboard3D*>(m_SceneNode)->getSize().Width;
    }
    // The bounding box is in the node's own space, so the stored scale is applied here by hand.
    return m_SceneNode->getBoundingBox().getExtent().X * m_Scale[0];
}

float CNode3D::GetHeight() const {
    if (!SceneAlive()) {
        return 0.0f;
    }
    if (m_Kind == kKindRectangle) {
        return static_cast<CBillboard3D*>(m_SceneNode)->getSize().Height;
    }
    return m_SceneNode->getBoundingBox().getExtent().Y * m_Scale[1];
}

// Strips the working directory from the texture's path, adding a slash to the directory first if
// it lacks one. For example, a directory "/game" and a texture "/game/tex/a.png" give "tex/a.png".
// If getcwd fails, the full path is returned.
std::string CNode3D::TextureName(const irr::video::ITexture* texture) {
    if (texture == nullptr) {
        return std::string();
    }
    std::string name = texture->getName().getPath().c_str();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        std::string prefix = cwd;
        if (prefix.empty() || prefix.back() != '/') {
            prefix += '/';
        }
        if (name.compare(0, prefix.size(), prefix) == 0) {
            name.erase(0, prefix.size());
        }
    }
    return name;
}

namespace {
// The texture's name equals the beginning of `name`, compared without case over the texture
// name's length.
bool TextureNameMatches(const irr::video::ITexture* texture, const char* name) {
    if (texture == nullptr || name == nullptr) {
        return false;
    }
    const std::string own = CNode3DInternal::TextureName(texture);
    const size_t length = own.size();
    // strnlen refuses names shorter than the texture's name before the comparison. For example,
    // "tex/a" does not match a texture named "tex/a.png".
    return strnlen(name, length) == length && strncasecmp(own.c_str(), name, length) == 0;
}
}  // namespace

// Materials are scanned in order and each texture layer within them; the first match wins.
irr::video::ITexture* CNode3D::FindTexture(const char* name) const {
    if (!SceneAlive()) {
        return nullptr;
    }
    for (irr::u32 i = 0; i < m_SceneNode->getMaterialCount(); ++i) {
        const irr::video::SMaterial& material = m_SceneNode->getMaterial(i);
        for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer) {
            if (TextureNameMatches(material.getTexture(layer), name)) {
                return material.getTexture(layer);
            }
        }
    }
    return nullptr;
}

// A negative start index is treated as 0. The result is -1 when nothing matches or the scene is
// dead.
int32_t CNode3D::FindMaterial(const char* name, int32_t firstIndex) const {
    if (!SceneAlive()) {
        return -1;
    }
    const irr::u32 count = m_SceneNode->getMaterialCount();
    for (irr::u32 i = firstIndex < 0 ? 0u : static_cast<irr::u32>(firstIndex); i < count; ++i) {
        const irr::video::SMaterial& material = m_SceneNode->getMaterial(i);
        for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer) {
            if (TextureNameMatches(material.getTexture(layer), name)) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return -1;
}

void CNode3D::SetName(const char* format, ...) {
    char name[kNameSize];
    va_list args;
    va_start(args, format);
    // A null format gives an empty name, and output longer than kNameSize is cut.
    std::vsnprintf(name, sizeof(name), format != nullptr ? format : "", args);
    va_end(args);
    std::memcpy(m_Name, name, sizeof(m_Name));
    // Re-adding puts the node last, so the frame cycle treats it after all others.
    g_VideoDevice.Nodes3D().Remove(this);
    g_VideoDevice.Nodes3D().Add(this);
}

void InstallNode3DFrameHooks(CVideoDevice& device) {
    CVideoDevice::Node3DHooks hooks;
    // The device calls these captureless lambdas for each listed node: update with the frame time
    // and physics flag, and callback for RunCallback.
    hooks.update = [](CNode3D* node, uint64_t now, uint64_t frequency, bool physics) {
        node->UpdateFrame(now, frequency, physics);
    };
    hooks.callback = [](CNode3D* node) { node->RunCallback(); };
    device.SetNode3DHooks(std::move(hooks));
}

void RemoveNode3DFrameHooks(CVideoDevice& device) {
    // Empty hooks stop the device from calling into the nodes.
    device.SetNode3DHooks({});
}

// The item list grows with null slots as needed. For example, index 3 on an empty list gives four
// slots, with 0 to 2 null. A negative index returns -1 and stores nothing.
int32_t CNode3D::SetItem(int32_t index, void* item) {
    if (index < 0) {
        return -1;
    }
    if (static_cast<size_t>(index) >= m_Items.size()) {
        m_Items.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    m_Items[static_cast<size_t>(index)] = item;
    return index;
}

void* CNode3D::GetItem(int32_t index) const {
    // -1 reads slot 0. Any other negative index, or one past the end, gives null.
    if (index == -1) {
        index = 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= m_Items.size()) {
        return nullptr;
    }
    return m_Items[static_cast<size_t>(index)];
}

// A null effect is ignored and returned as null. The list keeps any other effect until
// RemoveEffect or Release clears it.
CEffect* CNode3D::AddEffect(CEffect* effect) {
    if (effect != nullptr) {
        m_Effects.emplace_back(effect);
    }
    return effect;
}

// A null effect clears the whole list. Otherwise only the first matching entry goes. Either way
// the node's callback is cleared.
void CNode3D::RemoveEffect(CEffect* effect) {
    if (effect == nullptr) {
        m_Effects.clear();
    } else {
        for (auto it = m_Effects.begin(); it != m_Effects.end(); ++it) {
            if (it->get() == effect) {
                m_Effects.erase(it);
                break;
            }
        }
    }
    callback = nullptr;
}

// Effects, physics and the list entry go first. The scene state is tested once, while m_SceneNode
// is still set, because that test decides both the removal and the texture release.
void CNode3D::Release() {
    m_Effects.clear();
    ReleasePhysics();
    g_VideoDevice.Nodes3D().Remove(this);
    // A renderer closed since the node was made took the scene node and textures with it.
    const bool sceneAlive = SceneAlive();
    if (sceneAlive) {
        // Nodes hung on this one (a pivot's children) belong to their own owners: they move
        // to the scene root instead of going with it.
        std::vector<irr::scene::ISceneNode*> children;
        for (irr::scene::ISceneNode* child : m_SceneNode->getChildren()) {
            children.push_back(child);
        }
        irr::scene::ISceneNode* root = RendererScene()->getRootSceneNode();
        for (irr::scene::ISceneNode* child : children) {
            child->setParent(root);
        }
        // remove takes the node out of the scene graph. The drop below then gives up this node's
        // own reference.
        m_SceneNode->remove();
    }
    // The node holds its scene node, so that neither a removed parent nor a closed renderer
    // frees it under the node: it goes with the node's last reference.
    if (m_SceneNode != nullptr) {
        m_SceneNode->drop();
    }
    // Only unshared textures are removed, and only while the driver that made them is alive.
    if (m_Texture != nullptr && m_SharedTexture == 0 && sceneAlive) {
        if (irr::video::IVideoDriver* driver = RendererDriver()) {
            driver->removeTexture(m_Texture);
        }
    }
    // All fields return to their defaults, so the same object can be made again with Create,
    // CreateEmpty or LoadModel.
    m_SceneNode = nullptr;
    m_Generation = 0;
    m_Mesh = nullptr;
    m_Texture = nullptr;
    m_SharedTexture = 0;
    m_Kind = kKindModel;
    m_RectangleSize[0] = m_RectangleSize[1] = 0.0f;
    m_RectanglePixelSize[0] = m_RectanglePixelSize[1] = 0;
    m_Scale = {1.0f, 1.0f, 1.0f};
}

void CNode3D::RunCallback() {
    // A callback that returns false is cleared, so it runs on each call until it declines.
    if (callback != nullptr && !callback(this, nullptr)) {
        callback = nullptr;
    }
}

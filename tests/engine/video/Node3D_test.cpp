// 3D nodes on the headless renderer: rectangles from pictures and pack entries, cubes, models
// from encrypted archives, names in the device's list, blinking, callbacks, physics geometry
// and picking.
#include "engine/video/Node3D.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../assets/RarTestArchives.h"
#include "ImageFiles.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Billboard3D.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/Pick3D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "support/MeshFixtures.h"
#include "support/TestSupport.h"

namespace {

using testsupport::kQuadMesh;
using testsupport::SmallTga;

// Fixture for 3D nodes. SetUp reads the physics field, so a derived fixture sets it before calling
// SetUp.
class Node3DTest : public ::testing::Test {
protected:
    // Physics and frame rate are set before Create so that the new device starts with them. The 3D
    // frame hooks are installed only once the device exists.
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetLogicalSize(0, 0);
        g_VideoDevice.SetPhysics(physics);
        g_VideoDevice.SetFrameRate(0);  // no pacing: the tests move the clock themselves
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        InstallNode3DFrameHooks(g_VideoDevice);
    }
    // Undoes SetUp in reverse order, puts back the default frame rate and clears any archive name
    // and password a test set, so no setting carries into the next test.
    void TearDown() override {
        RemoveNode3DFrameHooks(g_VideoDevice);
        g_VideoDevice.Close();
        g_VideoDevice.SetPhysics(false);
        g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
        EngineClock::UseRealTime();
        CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    }
    // One frame with no capture, which the blink, callback and physics tests step through.
    void Frame() {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    // A 512 x 256 sheet with a 200 x 100 entry and the same entry stored turned (100 x 200).
    std::string WritePack() {
        // Each line gives a member name, the image, the entry's left, top, right and bottom, four
        // more numbers and a final flag, which is 1 for the entry stored turned.
        imagefiles::WriteTga(dir.File("sheet.tga"), 512, 256,
                             imagefiles::Solid(512, 256, 0xFF336699u));
        const std::string image = dir.File("sheet.tga");
        testsupport::WriteText(dir.File("Pack.tid"), "wide " + image + " 0 0 200 100 0 0 1 1 0\n" +
                                                         "turned " + image +
                                                         " 300 0 400 200 0 0 1 1 1\n");
        return dir.File("Pack.tid");
    }

    // Read by SetUp; Node3DPhysicsTest sets it to true.
    bool physics = false;
    testsupport::ScratchDir dir{"node3d"};
};

// Rectangle sizes are pixel sizes divided by the 800-pixel width: 200 x 100 gives 0.25 x 0.125,
// and the 100 x 50 picture gives 0.125 x 0.0625. The turned entry, 100 x 200 in the sheet, comes
// out 200 x 100 like the flat one.
TEST_F(Node3DTest, RectanglesTakeTheirSizeInDisplayUnits) {
    const std::string pack = WritePack();
    imagefiles::WriteTga(dir.File("plain.tga"), 100, 50, imagefiles::Solid(100, 50, 0xFF00FF00u));
    using V = irr::core::vector2df;
    struct Case {
        std::string picture;
        float width, height;
        bool shared;
        // Texture coordinates of billboard corners 0 (bottom-right) and 2 (top-left).
        V corner0, corner2;
    };
    const Case cases[] = {
        {pack + ">>wide", 0.25f, 0.125f, true, V(200.0f / 512, 100.0f / 256), V(0, 0)},
        // Stored turned: shown the other way round, the stored top-left at corner 3.
        {pack + ">>turned", 0.25f, 0.125f, true, V(300.0f / 512, 200.0f / 256), V(400.0f / 512, 0)},
        // A plain picture sits in the top-left corner of a power-of-two texture.
        {dir.File("plain.tga"), 0.125f, 0.0625f, true, V(100.0f / 128, 50.0f / 64), V(0, 0)},
    };
    // The plain picture's texture is 128 x 64, the next powers of two, so corner 0 sits at
    // 100/128, 50/64. The turned entry swaps its stored corners: corner 0 takes the stored
    // bottom-left (300, 200) and corner 2 the stored top-right (400, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        CNode3D node;
        const float at[3] = {1.0f, 2.0f, 3.0f};
        ASSERT_TRUE(node.Create(CNode3D::kKindRectangle, nullptr, nullptr, at, c.picture.c_str()));
        EXPECT_FLOAT_EQ(node.RectangleSize()[0], c.width);
        EXPECT_FLOAT_EQ(node.RectangleSize()[1], c.height);
        EXPECT_FLOAT_EQ(node.GetWidth(), c.width);
        EXPECT_FLOAT_EQ(node.GetHeight(), c.height);
        EXPECT_EQ(node.IsTextureShared(), c.shared);
        EXPECT_TRUE(CNode3DInternal::Texture(node)->hasMipMaps())
            << "shown at any size in the scene";
        EXPECT_EQ(node.GetPosition(), (CNode3D::Vec3{1.0f, 2.0f, 3.0f}));
        const auto* billboard = static_cast<const CBillboard3D*>(CNode3DInternal::SceneNode(node));
        EXPECT_FLOAT_EQ(billboard->TextureCoordinate(0).X, c.corner0.X);
        EXPECT_FLOAT_EQ(billboard->TextureCoordinate(0).Y, c.corner0.Y);
        EXPECT_FLOAT_EQ(billboard->TextureCoordinate(2).X, c.corner2.X);
        EXPECT_FLOAT_EQ(billboard->TextureCoordinate(2).Y, c.corner2.Y);
        EXPECT_EQ(std::string(node.Name()), "CNode3D::Rectangle( " + c.picture + " )");
        // Scaling a rectangle scales its stored size.
        node.SetScale(2.0f, 4.0f, 1.0f);
        EXPECT_FLOAT_EQ(billboard->getSize().Width, 2.0f * c.width);
        EXPECT_FLOAT_EQ(billboard->getSize().Height, 4.0f * c.height);
        EXPECT_FLOAT_EQ(node.GetWidth(), 2.0f * c.width);
        EXPECT_FLOAT_EQ(node.GetHeight(), 4.0f * c.height);
    }
    // The stored-turned entry measures 100 x 200 in the sheet.
    CNode3D turned;
    ASSERT_TRUE(turned.Create(CNode3D::kKindRectangle, nullptr, nullptr, nullptr,
                              (pack + ">>turned").c_str()));
    EXPECT_EQ(turned.RectanglePixelSize()[0], 200);
    EXPECT_EQ(turned.RectanglePixelSize()[1], 100);
    // A rectangle created with no picture still succeeds, here placed by the third argument.
    // Pointing it at an absent pack member fails.
    CNode3D missing;
    const float place[3] = {4.0f, 5.0f, 6.0f};
    EXPECT_TRUE(missing.Create(CNode3D::kKindRectangle, nullptr, place, nullptr, nullptr));
    EXPECT_EQ(missing.GetPosition(), (CNode3D::Vec3{4.0f, 5.0f, 6.0f}));
    EXPECT_FALSE(missing.SetTexture((pack + ">>absent").c_str()));
}

// Opacity is clamped to 0..1 and scaled to 255 with the fraction dropped: 0.5 gives 127, 1.5 gives
// 255 and -1 gives 0. Rectangles carry it in both corner colours, and cubes in the diffuse alpha
// of material 0.
TEST_F(Node3DTest, OpacityIsClampedIntoTheColours) {
    CNode3D rectangle;
    ASSERT_TRUE(rectangle.Create(CNode3D::kKindRectangle, nullptr, nullptr, nullptr, nullptr));
    CNode3D cube;
    ASSERT_TRUE(cube.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    const struct {
        float value;
        irr::u32 alpha;
    } cases[] = {{0.5f, 127}, {1.5f, 255}, {-1.0f, 0}, {1.0f, 255}};
    for (const auto& c : cases) {
        rectangle.SetOpacity(c.value);
        cube.SetOpacity(c.value);
        irr::video::SColor top;
        irr::video::SColor bottom;
        static_cast<CBillboard3D*>(CNode3DInternal::SceneNode(rectangle))->getColor(top, bottom);
        EXPECT_EQ(top.getAlpha(), c.alpha) << c.value;
        EXPECT_EQ(bottom.getAlpha(), c.alpha) << c.value;
        EXPECT_EQ(CNode3DInternal::SceneNode(cube)->getMaterial(0).DiffuseColor.getAlpha(), c.alpha)
            << c.value;
    }
}

// The first parameter sets the size. For a cube it is the edge, 8 when 0. For a sphere the width
// is twice the parameter (5 gives 10), or 16 when 0. GetWidth follows the scale, and kind 7 is
// refused.
TEST_F(Node3DTest, CubesAndSpheresTakeTheirSizesOrTheDefaults) {
    const struct {
        int32_t kind;
        float parameters[3];
        float width;
    } cases[] = {
        {CNode3D::kKindCube, {0, 0, 0}, 8.0f},
        {CNode3D::kKindCube, {3, 0, 0}, 3.0f},
        {CNode3D::kKindSphere, {0, 0, 0}, 16.0f},
        {CNode3D::kKindSphere, {5, 8, 0}, 10.0f},
    };
    for (const auto& c : cases) {
        CNode3D node;
        ASSERT_TRUE(node.Create(c.kind, nullptr, c.parameters, nullptr, nullptr));
        EXPECT_NEAR(node.GetWidth(), c.width, 0.01f) << c.kind << " " << c.parameters[0];
        node.SetScale(2.0f, 1.0f, 1.0f);
        EXPECT_NEAR(node.GetWidth(), 2.0f * c.width, 0.02f);
    }
    CNode3D bad;
    EXPECT_FALSE(bad.Create(7, nullptr, nullptr, nullptr, nullptr));
}

// SetName takes a printf-style format, cuts the result at 127 characters and moves the node to the
// end of the device's 3D list. So renaming A after C puts A last.
TEST_F(Node3DTest, RenamingMovesTheNodeToTheEndOfTheList) {
    CNode3D a, b, c;
    for (CNode3D* node : {&a, &b, &c}) {
        ASSERT_TRUE(node->Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    }
    a.SetName("A");
    b.SetName("B");
    c.SetName("C%d", 1);
    CPointerList<CNode3D>& list = g_VideoDevice.Nodes3D();
    ASSERT_EQ(list.Count(), 3);
    a.SetName("A again");
    EXPECT_EQ(list.Get(0), &b);
    EXPECT_EQ(list.Get(1), &c);
    EXPECT_EQ(list.Get(2), &a);
    EXPECT_STREQ(a.Name(), "A again");
    EXPECT_STREQ(c.Name(), "C1");
    // Names are cut at 127 characters.
    b.SetName("%s", std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(b.Name()).size(), 127u);
    // Release drops the node from the device's list and leaves it invisible.
    b.Release();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(&b), -1);
    EXPECT_FALSE(b.IsVisible());
    b.SetPosition(1, 2, 3);  // no scene node: nothing happens
}

// Counts each call. The blink test resets it before use.
int g_Calls = 0;
bool CountOnce(CNode3D*, CNode3D* other) {
    ++g_Calls;
    return other != nullptr;  // per-frame calls (other null) drop the callback
}

// With a 0.5-second period, the first frame hides the node. At 0.3 s it is still hidden, and at
// 0.6 s it shows again. The callback runs only in the first frame, because it returns false there
// with no other node.
TEST_F(Node3DTest, FramesBlinkListedNodesAndCallTheirCallbacksOnce) {
    CNode3D node;
    ASSERT_TRUE(node.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    node.SetName("blinker");
    node.blinkPeriod = 0.5f;
    node.callback = CountOnce;
    g_Calls = 0;
    Frame();  // the first toggle is due at once
    EXPECT_FALSE(node.IsVisible());
    EXPECT_EQ(g_Calls, 1);
    EXPECT_EQ(node.callback, nullptr);
    EngineClock::AdvanceSeconds(0.3);
    Frame();
    EXPECT_FALSE(node.IsVisible());
    EngineClock::AdvanceSeconds(0.3);
    Frame();
    EXPECT_TRUE(node.IsVisible());
    EXPECT_EQ(g_Calls, 1);
    // Removing effects drops the callback too.
    node.callback = CountOnce;
    node.RemoveEffect(nullptr);
    EXPECT_EQ(node.callback, nullptr);
}

// A texture made on the driver and handed to a node is removed from the driver along with the
// node. A texture the node loaded from a picture stays in the driver after the node is gone.
TEST_F(Node3DTest, TexturesHandedOverAreRemovedWithTheNodeButPicturesStay) {
    const std::string pack = WritePack();
    irr::video::IVideoDriver* driver = RendererDriver();
    irr::video::ITexture* own =
        driver->addTexture(irr::core::dimension2d<irr::u32>(16, 16), "own texture");
    ASSERT_NE(own, nullptr);
    {
        CNode3D node;
        ASSERT_TRUE(node.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(CNode3DInternal::SetTexture(node, own));
        // FindTexture matches when the query begins with the texture's whole name. FindMaterial
        // ignores case and searches from the given material index, so starting at 1 finds nothing
        // here.
        EXPECT_EQ(CNode3DInternal::FindTexture(node, "own texture and more"), own);
        EXPECT_EQ(CNode3DInternal::FindTexture(node, "own"),
                  nullptr);  // measured over the texture's name
        EXPECT_EQ(node.FindMaterial("OWN TEXTURE", 0), 0);
        EXPECT_EQ(node.FindMaterial("own texture", 1), -1);
    }
    EXPECT_EQ(driver->findTexture("own texture"), nullptr);
    {
        // A cube keeps its own texture coordinates, mapped onto the pack entry's part.
        CNode3D cube;
        ASSERT_TRUE(cube.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr,
                                (pack + ">>turned").c_str()));
        // The texture matrix maps the cube's own coordinates onto the stored rectangle (300,
        // 0)-(400, 200): scale 100/512 and 200/256, offset 300/512 and 0.
        const irr::core::matrix4& m =
            CNode3DInternal::SceneNode(cube)->getMaterial(0).getTextureMatrix(0);
        EXPECT_FLOAT_EQ(m[0], 100.0f / 512);  // u scale
        EXPECT_FLOAT_EQ(m[5], 200.0f / 256);  // v scale
        EXPECT_FLOAT_EQ(m[8], 300.0f / 512);  // u offset
        EXPECT_FLOAT_EQ(m[9], 0.0f);
        EXPECT_TRUE(cube.IsTextureShared());
    }
    {
        CNode3D node;
        ASSERT_TRUE(node.Create(CNode3D::kKindRectangle, nullptr, nullptr, nullptr,
                                (pack + ">>wide").c_str()));
    }
    EXPECT_NE(driver->findTexture(dir.File("sheet.tga").c_str()), nullptr);
}

// Runs in the scratch directory so that archive names resolve there. Two password-protected
// archives are packed, one with encrypted headers, and the second becomes the default archive for
// bare names.
TEST_F(Node3DTest, ModelsFromAnEncryptedArchiveFindTheirTexturesThere) {
    testsupport::WorkingDirectory cwd{dir.Path()};
    const char* password = "model pass";
    const rartest::Members members = {
        {"Ghost.x", std::vector<uint8_t>(kQuadMesh, kQuadMesh + sizeof kQuadMesh - 1)},
        {"skin.tga", SmallTga()},
    };
    ASSERT_TRUE(rartest::Pack("models.dpk", members, rartest::Kind::Encrypted, password));
    ASSERT_TRUE(rartest::Pack("data2.dpk",
                              {{"Other.x", members[0].second}, {"skin.tga", SmallTga()}},
                              rartest::Kind::EncryptedHeaders, password));
    SetDefaultArchive("data2.dpk");
    struct Case {
        const char* path;
        const char* password;
        bool loads;
    };
    const Case cases[] = {
        {"models.dpk::Ghost.x", password, true},
        {"MODELS.DPK::Ghost.x", password, true},
        {"Other.x", password, true},  // a bare name: the default archive
        {"models.dpk::Absent.x", password, false},
    };
    // Archive names match in any case, and a missing member fails. A loaded model takes its path
    // as its name, is last in the device's list and measures 2 across. It finds skin.tga in any
    // case, but not a texture it does not use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CNode3D node;
        EXPECT_EQ(node.LoadModel(c.path, nullptr, c.password), c.loads);
        if (!c.loads) {
            continue;
        }
        EXPECT_STREQ(node.Name(), c.path);
        EXPECT_EQ(node.Kind(), CNode3D::kKindModel);
        EXPECT_NEAR(node.GetWidth(), 2.0f, 1e-4f);
        EXPECT_NE(CNode3DInternal::FindTexture(node, "SKIN.TGA"), nullptr);
        EXPECT_EQ(node.FindMaterial("skin.tga", 0), 0);
        EXPECT_EQ(node.FindMaterial("skin.tga", 1), -1);
        EXPECT_EQ(CNode3DInternal::FindTexture(node, "other.tga"), nullptr);
        EXPECT_EQ(g_VideoDevice.Nodes3D().Get(CPointerList<CNode3D>::kLastIndex), &node);
    }
    SetDefaultArchive(nullptr);
}

TEST_F(Node3DTest, PickingFollowsTheTrianglesSeenThroughTheCamera) {
    const std::string pack = WritePack();
    CNode3D cube;
    const float edge[3] = {8.0f, 0.0f, 0.0f};
    ASSERT_TRUE(cube.Create(CNode3D::kKindCube, nullptr, edge, nullptr, nullptr));
    cube.SetPosition(0.0f, 0.0f, 50.0f);
    CNode3D rectangle;
    const float near[3] = {-0.25f, 0.0f, 1.0f};
    ASSERT_TRUE(rectangle.Create(CNode3D::kKindRectangle, nullptr, nullptr, near,
                                 (pack + ">>wide").c_str()));
    struct Case {
        const CNode3D* node;
        int32_t x, y;
        bool hit;
    };
    // The camera sits at the origin looking along +z with a 72-degree vertical field of view:
    // the cube spans 400 +- 36 pixels, the rectangle 297 +- 52 across and 300 +- 26 down.
    const Case cases[] = {
        {&cube, 400, 300, true},       {&cube, 425, 320, true},       {&cube, 445, 300, false},
        {&cube, 10, 10, false},        {&rectangle, 297, 300, true},  {&rectangle, 340, 320, true},
        {&rectangle, 355, 300, false}, {&rectangle, 297, 330, false}, {&rectangle, 240, 300, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickNode3D(c.node, c.x, c.y), c.hit) << c.x << "," << c.y;
    }
    // The hit point is written into the array. The near face of the 8-edge cube centred at z 50
    // lies at 50 - 4 = 46.
    float hit[3] = {0, 0, 0};
    ASSERT_TRUE(PickNode3D(&cube, 400, 300, hit));
    EXPECT_NEAR(hit[2], 46.0f, 1e-3f);  // the near face
    // Hidden nodes, and nodes without a scene node, are never hit.
    cube.SetVisible(false);
    EXPECT_FALSE(PickNode3D(&cube, 400, 300));
    EXPECT_FALSE(PickNode3D(nullptr, 400, 300));
    // The camera moves: the pick follows it.
    cube.SetVisible(true);
    // Moved 20 units sideways, the camera sees the cube about 20 / (46 * 0.7265) * 300 ≈ 180
    // pixels off centre, so the centre pixel misses it.
    RendererCamera()->setPosition(irr::core::vector3df(20.0f, 0.0f, 0.0f));
    RendererCamera()->setTarget(irr::core::vector3df(20.0f, 0.0f, 100.0f));
    EXPECT_FALSE(PickNode3D(&cube, 400, 300));
    // Logical coordinates are scaled to the display.
    RendererCamera()->setPosition(irr::core::vector3df(0.0f, 0.0f, 0.0f));
    RendererCamera()->setTarget(irr::core::vector3df(0.0f, 0.0f, 100.0f));
    // With a 400 x 300 logical size each coordinate is doubled: (200, 150) lands on the display
    // centre and (400, 300) on its far corner.
    g_VideoDevice.SetLogicalSize(400, 300);
    EXPECT_TRUE(PickNode3D(&cube, 200, 150));
    EXPECT_FALSE(PickNode3D(&cube, 400, 300));
}

// The same fixture, with the device created with physics.
class Node3DPhysicsTest : public Node3DTest {
protected:
    void SetUp() override {
        physics = true;
        Node3DTest::SetUp();
    }
};

// Reads a geometry's rotation as Euler degrees. ODE stores the quaternion as w, x, y, z, while
// this Irrlicht constructor takes x, y, z, w, hence the reordering. toEuler gives radians, which
// are converted to degrees.
CNode3D::Vec3 GeometryRotation(void* geometry) {
    dQuaternion q;
    dGeomGetQuaternion(static_cast<dGeomID>(geometry), q);
    irr::core::vector3df euler;
    irr::core::quaternion(static_cast<float>(q[1]), static_cast<float>(q[2]),
                          static_cast<float>(q[3]), static_cast<float>(q[0]))
        .toEuler(euler);
    euler *= irr::core::RADTODEG;
    return {euler.X, euler.Y, euler.Z};
}

// A rotation of exactly 90 degrees reaches the geometry as 89, while 45 and 89.5 pass unchanged,
// and the node still reports the rotation it was given. The box geometry takes the cube's edge of
// 8 times the scale: 16, 8 and 4.
TEST_F(Node3DPhysicsTest, GeometriesFollowTheNodeWithoutExactRightAngles) {
    ASSERT_NE(g_VideoDevice.Physics(), nullptr);
    CNode3D node;
    ASSERT_TRUE(node.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(node.CreateGeometry(CNode3D::kGeometryBox, false));
    const struct {
        float x, y, z;
        float gx, gy, gz;
    } cases[] = {
        {90, 0, 0, 89, 0, 0},
        {0, 0, 90, 0, 0, 89},
        {45, 0, 0, 45, 0, 0},
        {89.5f, 0, 0, 89.5f, 0, 0},
    };
    for (const auto& c : cases) {
        node.SetRotation(c.x, c.y, c.z);
        const CNode3D::Vec3 g = GeometryRotation(node.Geometry());
        EXPECT_NEAR(g[0], c.gx, 0.01f) << c.x << "," << c.z;
        EXPECT_NEAR(g[1], c.gy, 0.01f);
        EXPECT_NEAR(g[2], c.gz, 0.01f);
        EXPECT_EQ(node.GetRotation(), (CNode3D::Vec3{c.x, c.y, c.z}));
    }
    node.SetPosition(1, 2, 3);
    const dReal* at = dGeomGetPosition(static_cast<dGeomID>(node.Geometry()));
    EXPECT_FLOAT_EQ(static_cast<float>(at[2]), 3.0f);
    node.SetScale(2, 1, 0.5f);
    dVector3 lengths;
    dGeomBoxGetLengths(static_cast<dGeomID>(node.Geometry()), lengths);
    EXPECT_FLOAT_EQ(static_cast<float>(lengths[0]), 16.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(lengths[1]), 8.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(lengths[2]), 4.0f);
    // Triangle geometry is rebuilt from the scaled vertices; the position stays.
    CNode3D sphere;
    ASSERT_TRUE(sphere.Create(CNode3D::kKindSphere, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(sphere.CreateGeometry(CNode3D::kGeometryTriangles, true));
    sphere.SetPosition(5, 0, 0);
    // (The new geometry may reuse the old one's address: its size shows it was rebuilt.)
    sphere.SetScale(3, 3, 3);
    // ODE's AABB lists min x, max x, then y and z. The x width is the default 16 times 3 = 48, and
    // the centre stays at x 5. Passing true gave the geometry a body.
    dReal box[6];
    dGeomGetAABB(static_cast<dGeomID>(sphere.Geometry()), box);
    EXPECT_NEAR(box[1] - box[0], 48.0, 0.5);
    EXPECT_NEAR((box[1] + box[0]) / 2.0, 5.0, 0.5);
    EXPECT_NE(dGeomGetBody(static_cast<dGeomID>(sphere.Geometry())), nullptr);
}

}  // namespace

namespace {

// The software renderer rounds each channel a little.
bool Near(uint32_t rgb, uint32_t expected) {
    // The difference is checked both ways, so more than 6 on any of the three low bytes fails.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((rgb >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (a - b > 6 || b - a > 6) {
            return false;
        }
    }
    return true;
}

// Rendered on the software renderer: a pack entry stored on its side shows upright.
TEST_F(Node3DTest, TurnedPackEntriesShowUprightOnScreen) {
    // Stored 100 wide and 200 high at (300, 0): red top half, blue bottom half. Turned by 270
    // degrees its top row runs up the left side: red on the left, blue on the right. The flat
    // entry at (0, 0), 200 x 100: green left half, yellow right half.
    std::vector<uint32_t> sheet = imagefiles::Solid(512, 256, 0xFF000000u);
    for (int y = 0; y < 200; ++y) {
        for (int x = 300; x < 400; ++x) {
            sheet[static_cast<size_t>(y * 512 + x)] = y < 100 ? 0xFFFF0000u : 0xFF0000FFu;
        }
    }
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            sheet[static_cast<size_t>(y * 512 + x)] = x < 100 ? 0xFF00FF00u : 0xFFFFFF00u;
        }
    }
    imagefiles::WriteTga(dir.File("sheet.tga"), 512, 256, sheet);
    const std::string image = dir.File("sheet.tga");
    testsupport::WriteText(dir.File("Pack.tid"), "wide " + image + " 0 0 200 100 0 0 1 1 0\n" +
                                                     "turned " + image +
                                                     " 300 0 400 200 0 0 1 1 1\n");
    struct Case {
        const char* member;
        uint32_t left, right;
    };
    const Case cases[] = {{"turned", 0xFF0000u, 0x0000FFu}, {"wide", 0x00FF00u, 0xFFFF00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        CNode3D node;
        const float at[3] = {0.0f, 0.0f, 1.0f};
        ASSERT_TRUE(node.Create(CNode3D::kKindRectangle, nullptr, nullptr, at,
                                (dir.File("Pack.tid") + ">>" + c.member).c_str()));
        // Each case renders one frame with a capture, so LastFrame holds this node's picture. The
        // node is destroyed at the end of its case, before the next case draws.
        g_VideoDevice.BeginFrame();
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        // Rows are 800 words wide, and the mask drops alpha.
        const auto pixel = [](int x, int y) {
            return g_VideoDevice.LastFrame()[static_cast<size_t>(y * 800 + x)] & 0xFFFFFFu;
        };
        // About 103 x 52 pixels around the centre of the screen.
        EXPECT_TRUE(Near(pixel(375, 300), c.left)) << std::hex << pixel(375, 300);
        // x 375 and 425 fall in the shown left and right halves. y 340, more than the half height
        // of 26 below the centre, lands on the background.
        EXPECT_TRUE(Near(pixel(425, 300), c.right)) << std::hex << pixel(425, 300);
        EXPECT_TRUE(Near(pixel(400, 340), 0x4B4BFFu)) << std::hex << pixel(400, 340);
    }
}

// A picture drawn at run time into a 2D node shows on a 3D node, and later drawing shows too.
TEST_F(Node3DTest, PicturesDrawnIntoA2DNodeShowAndFollowTheDrawing) {
    // A blank 64 x 32 2D picture is painted through LockPixels, left half one colour and right
    // half another. Each row starts pitch bytes after the one before.
    CNode2D picture;
    const SRect size = {0, 0, 64, 32};
    ASSERT_TRUE(picture.Load(nullptr, nullptr, &size));
    const auto paint = [&picture](uint32_t left, uint32_t right) {
        int32_t pitch = 0;
        uint8_t* bits = picture.LockPixels(&pitch);
        ASSERT_NE(bits, nullptr);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint32_t colour = x < 32 ? left : right;
                std::memcpy(bits + static_cast<size_t>(y) * pitch + 4u * x, &colour, 4);
            }
        }
        picture.UnlockPixels();
    };
    paint(0xFF00FF00u, 0xFFFFFF00u);
    CNode2D empty;
    {
        CNode3D node;
        const float at[3] = {0.0f, 0.0f, 1.0f};
        ASSERT_TRUE(node.Create(CNode3D::kKindRectangle, nullptr, nullptr, at, nullptr));
        // A 2D node with no picture cannot lend a texture. One with a picture shares its texture,
        // so the 3D node shows its current pixels.
        EXPECT_FALSE(node.SetTextureFromNode(empty));
        ASSERT_TRUE(node.SetTextureFromNode(picture));
        EXPECT_TRUE(node.IsTextureShared());
        const auto pixel = [](int x, int y) {
            return g_VideoDevice.LastFrame()[static_cast<size_t>(y * 800 + x)] & 0xFFFFFFu;
        };
        g_VideoDevice.BeginFrame();
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        EXPECT_TRUE(Near(pixel(392, 300), 0x00FF00u)) << std::hex << pixel(392, 300);
        EXPECT_TRUE(Near(pixel(408, 300), 0xFFFF00u)) << std::hex << pixel(408, 300);
        // Repainting the 2D picture shows in the next frame with no new SetTextureFromNode call.
        paint(0xFFFF0000u, 0xFFFF0000u);
        g_VideoDevice.BeginFrame();
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        EXPECT_TRUE(Near(pixel(392, 300), 0xFF0000u)) << std::hex << pixel(392, 300);
    }
    // The 2D node keeps its picture when the 3D node goes.
    EXPECT_TRUE(picture.HasPicture());
}

}  // namespace

namespace {

// Closing the device empties its 3D list. Once the device is recreated, the node neither rejoins
// the list nor takes a position. Release clears its scene node, after which Create builds a new
// one in the new scene.
TEST_F(Node3DTest, NodesOutlivingTheirDeviceReleaseSafely) {
    CNode3D node;
    ASSERT_TRUE(node.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    node.SetName("survivor");
    g_VideoDevice.Close();
    EXPECT_EQ(g_VideoDevice.Nodes3D().Count(), 0);
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                     false, false));
    // The scene it lived in is gone: nothing of the new one is touched, and it acts as a node
    // without a scene node.
    EXPECT_FALSE(node.IsVisible());
    EXPECT_FALSE(node.SetVisible(true));
    node.SetPosition(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(node.GetPosition(), (CNode3D::Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(g_VideoDevice.Nodes3D().Count(), 0);
    node.Release();
    EXPECT_EQ(CNode3DInternal::SceneNode(node), nullptr);
    EXPECT_TRUE(node.Create(CNode3D::kKindSphere, nullptr, nullptr, nullptr, nullptr));
}

// Callback for CEng::ForEachInGroup: data is the vector that gathers each item.
void CollectItem(void* item, void* data, intptr_t) {
    static_cast<std::vector<void*>*>(data)->push_back(item);
}

// The rectangle is created as a child of the cube. Destroying the parent must drop it from the
// group and leave the child's own scene node usable.
TEST_F(Node3DTest, ChildrenOutliveTheirParentAndGroupsForgetDeletedNodes) {
    static const char* kGroup = "3DBoard";
    CEng::CreateGroup(kGroup, nullptr, 0);
    auto parent = std::make_unique<CNode3D>();
    ASSERT_TRUE(parent->Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    CNode3D child;
    const float at[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(child.Create(CNode3D::kKindRectangle, parent.get(), nullptr, at, nullptr));
    CEng::AddToGroup(kGroup, parent.get());
    CEng::AddToGroup(kGroup, &child);
    parent.reset();  // its scene node goes, and takes the child's out of the scene
    std::vector<void*> items;
    CEng::ForEachInGroup(kGroup, CollectItem, &items, 0);
    EXPECT_EQ(items, std::vector<void*>{&child});
    // The child's scene node is still its own: moving it and drawing frames touch nothing freed.
    child.SetPosition(4.0f, 5.0f, 6.0f);
    EXPECT_EQ(child.GetPosition(), (CNode3D::Vec3{4.0f, 5.0f, 6.0f}));
    for (int i = 0; i < 2; ++i) {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    child.Release();
    CEng::ClearGroups();
}

// Contacts seen by RecordContact, kept in atomics: how many calls came with another node, and the
// last node met.
struct SContacts {
    std::atomic<int> withOther{0};
    std::atomic<CNode3D*> other{nullptr};
};
SContacts g_Contacts;

// Records the other node whenever there is one, and returns true on every call so the callback
// stays.
bool RecordContact(CNode3D*, CNode3D* other) {
    if (other != nullptr) {
        g_Contacts.other = other;
        ++g_Contacts.withOther;
    }
    return true;
}

// The falling box gets a body and the floor box none. Frames run until a contact is seen, for at
// most 60 frames. The fall must move the node, and the contact must name the floor.
TEST_F(Node3DPhysicsTest, BodiesMoveTheirNodesAndContactsReachTheCallback) {
    CNode3D falling;
    CNode3D floor;
    ASSERT_TRUE(falling.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(floor.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    falling.SetPosition(0, 20, 0);
    floor.SetPosition(0, 0, 0);
    ASSERT_TRUE(falling.CreateGeometry(CNode3D::kGeometryBox, true));
    ASSERT_TRUE(floor.CreateGeometry(CNode3D::kGeometryBox, false));
    falling.SetName("falling");
    floor.SetName("floor");
    falling.callback = RecordContact;
    g_Contacts.withOther = 0;
    for (int i = 0; i < 60 && g_Contacts.withOther == 0; ++i) {
        Frame();
    }
    EXPECT_LT(falling.GetPosition()[1], 20.0f);  // the body's fall reached the node
    EXPECT_GT(g_Contacts.withOther.load(), 0);
    EXPECT_EQ(g_Contacts.other.load(), &floor);
    EXPECT_EQ(falling.callback, RecordContact);  // per-frame calls returned true
}

// The plain-window kinds keep the name of a model without loading it.
TEST(Node3DPlainWindow, ModelsAreOnlyNamed) {
    // Skipped unless the test support names a display. DISPLAY is set to it before a device of
    // kind 2 is made at 320 x 240.
    if (testsupport::TestDisplay().empty()) {
        GTEST_SKIP() << "needs a display";
    }
    setenv("DISPLAY", testsupport::TestDisplay().c_str(), 1);
    g_VideoDevice.SetLogicalSize(0, 0);
    ASSERT_TRUE(g_VideoDevice.Create(2, 320, 240, 32, false, 0, false, false, false));
    {
        CNode3D node;
        // LoadModel succeeds even though the archive does not exist. It keeps the path as the name
        // and builds no scene node, and Create is refused on this device.
        EXPECT_TRUE(node.LoadModel("nowhere.dpk::absent.x", nullptr, "pass"));
        EXPECT_STREQ(node.Name(), "nowhere.dpk::absent.x");
        EXPECT_EQ(CNode3DInternal::SceneNode(node), nullptr);
        EXPECT_FALSE(node.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    }
    // With no fixture, the test closes the device and clears the archive settings itself.
    g_VideoDevice.Close();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
}

}  // namespace

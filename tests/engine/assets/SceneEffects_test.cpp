// Scene effects on the headless renderer: camera flights, particle bursts, material colours
// chosen by texture name, and pictures copied into 2D nodes.
#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneEffectsInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../video/ImageFiles.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "support/TestSupport.h"

namespace {

using irr::core::vector3df;

class SceneEffectsTest : public ::testing::Test {
protected:
    // Virtual time lets the tests move the clock with AdvanceSeconds. Every test starts from a
    // headless 800 x 600 device at 25 frames a second and a camera with a field of view of 1.25.
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetLogicalSize(0, 0);
        g_VideoDevice.SetFrameRate(25);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        camera = RendererCamera();
        camera->setFOV(1.25f);
    }
    // Closes the device before restoring the frame rate and real time, so later tests start from
    // the defaults.
    void TearDown() override {
        g_VideoDevice.Close();
        g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
        EngineClock::UseRealTime();
    }
    // Vectors are compared exactly, so each expected value must be hit exactly, not approximately.
    void ExpectCamera(const vector3df& position, const vector3df& target, float fov) {
        EXPECT_EQ(camera->getPosition(), position);
        EXPECT_EQ(camera->getTarget(), target);
        EXPECT_FLOAT_EQ(camera->getFOV(), fov);
    }

    irr::scene::ICameraSceneNode* camera = nullptr;
    testsupport::ScratchDir dir{"scene_effects"};
};

TEST_F(SceneEffectsTest, CameraMoveWaitsThenFliesAndReportsItsEndOnce) {
    const float to[3] = {10.0f, 0.0f, 0.0f};
    const float look[3] = {10.0f, 0.0f, 100.0f};
    // The arguments are position, target, field of view, length and delay in seconds, as the end
    // state and the delay loop below show.
    CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(to, look, 1.0f, 1.0f, 0.5f);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(g_SceneEffects.RunningMoves(), 1u);
    // The delay: nothing changes for half a second.
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(g_SceneEffects.UpdateCameraMove(move));
        ExpectCamera({0, 0, 0}, {0, 0, 100}, 1.25f);
        EngineClock::AdvanceSeconds(0.04);
    }
    // Twelve steps of 0.04 s reach 0.48 s, still inside the 0.5 s delay; this extra step puts the
    // clock at 0.52 s, past it.
    EngineClock::AdvanceSeconds(0.04);
    float previous = -1.0f;
    int updates = 0;
    while (g_SceneEffects.UpdateCameraMove(move)) {
        ASSERT_NE(move, nullptr);
        // X never decreases from one update to the next.
        EXPECT_GE(camera->getPosition().X, previous);
        previous = camera->getPosition().X;
        // Steps of 0.042 s are slightly longer than a 25-per-second frame of 0.04 s; the cap of
        // 200 updates stops a flight that never ends.
        EngineClock::AdvanceSeconds(0.042);
        ASSERT_LT(++updates, 200);
    }
    // A one-second flight at 25 frames a second takes about 25 updates.
    EXPECT_GE(updates, 24);
    EXPECT_LE(updates, 30);
    // The update that returns false also clears the handle and removes the move from the running
    // count.
    EXPECT_EQ(move, nullptr);
    EXPECT_EQ(g_SceneEffects.RunningMoves(), 0u);
    ExpectCamera({10, 0, 0}, {10, 0, 100}, 1.0f);
    // A null handle is refused rather than treated as a running move.
    EXPECT_FALSE(g_SceneEffects.UpdateCameraMove(move));
}

// Updated once a paced frame in virtual time, a flight of d seconds (after its delay) runs for
// round(d x rate) frames, arriving on the last, at any rate.
TEST_F(SceneEffectsTest, FlightsRunForTheirLengthInFrames) {
    for (const int32_t rate : {24, 25, 30, 60}) {
        g_VideoDevice.SetFrameRate(rate);
        for (const float seconds : {0.5f, 1.0f, 1.25f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << seconds << " s at " << rate);
            camera->setPosition({0, 0, 0});
            camera->setTarget({0, 0, 100});
            camera->setFOV(1.25f);
            const float to[3] = {30.0f, 15.0f, 0.0f};
            const float look[3] = {0.0f, 50.0f, 100.0f};
            CSceneEffects::CameraMove move = nullptr;
            int32_t frames = 0;
            bool flying = true;
            // frames counts only the updates that returned true; the cap of 1000 ends a flight
            // that never stops.
            while (flying && frames < 1000) {
                g_VideoDevice.BeginFrame();
                if (move == nullptr) {
                    move = g_SceneEffects.StartCameraMove(to, look, 0.5f, seconds, 0.0f);
                }
                flying = g_SceneEffects.UpdateCameraMove(move);
                frames += flying ? 1 : 0;
                g_VideoDevice.EndFrame();
            }
            // lround rounds halves away from zero: 1.25 s at 30 frames a second is 37.5, so 38
            // frames are expected; 1.25 s at 24 is exactly 30.
            EXPECT_EQ(frames, static_cast<int32_t>(std::lround(seconds * rate)));
            ExpectCamera({30, 15, 0}, {0, 50, 100}, 0.5f);
        }
    }
}

TEST_F(SceneEffectsTest, MoveToWhereTheCameraIsEndsOnTheSecondUpdate) {
    const float here[3] = {0.0f, 0.0f, 0.0f};
    const float look[3] = {0.0f, 0.0f, 100.0f};
    // Position, target and field of view all equal the camera's, yet the move still takes one
    // update returning true before it ends.
    CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(here, look, 1.25f, 1.0f, 0.0f);
    ASSERT_NE(move, nullptr);
    EngineClock::AdvanceSeconds(0.001);
    EXPECT_TRUE(g_SceneEffects.UpdateCameraMove(move));  // applies the unchanged field of view
    EXPECT_FALSE(g_SceneEffects.UpdateCameraMove(move));
    EXPECT_EQ(move, nullptr);
    ExpectCamera({0, 0, 0}, {0, 0, 100}, 1.25f);
}

TEST_F(SceneEffectsTest, StoppingAFlightEndsItWhereAsked) {
    const float to[3] = {4.0f, 8.0f, -2.0f};
    const float look[3] = {1.0f, 2.0f, 3.0f};
    for (const bool applyEnd : {true, false}) {
        SCOPED_TRACE(applyEnd);
        // The camera is reset each round, because the first round leaves it at the end point.
        camera->setPosition({0, 0, 0});
        camera->setTarget({0, 0, 100});
        camera->setFOV(1.25f);
        CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(to, look, 0.5f, 2.0f, 0.0f);
        // Ten steps of 0.04 s are 0.4 s of a 2 s flight, so X lies strictly between the start and
        // the end.
        for (int i = 0; i < 10; ++i) {
            EngineClock::AdvanceSeconds(0.04);
            ASSERT_TRUE(g_SceneEffects.UpdateCameraMove(move));
        }
        const vector3df midway = camera->getPosition();
        const float midwayView = camera->getFOV();
        EXPECT_GT(midway.X, 0.0f);
        EXPECT_LT(midway.X, 4.0f);
        // applyEnd true snaps the camera to the end state; false leaves it where the last update
        // put it. Either way the handle is cleared.
        EXPECT_TRUE(g_SceneEffects.StopCameraMove(move, applyEnd));
        EXPECT_EQ(move, nullptr);
        EXPECT_EQ(g_SceneEffects.RunningMoves(), 0u);
        if (applyEnd) {
            ExpectCamera({4, 8, -2}, {1, 2, 3}, 0.5f);
        } else {
            EXPECT_EQ(camera->getPosition(), midway);
            EXPECT_FLOAT_EQ(camera->getFOV(), midwayView);
        }
        EXPECT_FALSE(g_SceneEffects.StopCameraMove(move, true));
    }
}

TEST_F(SceneEffectsTest, BurstsCarryTheirEmitterAndAffectorsAndRemoveThemselves) {
    imagefiles::WriteTga(dir.File("spark.tga"), 8, 8, imagefiles::Solid(8, 8, 0xFFFFFF00u));
    g_VideoDevice.SetFrameRate(0);  // frames do not move the clock
    // An empty node to parent the second burst, checking that the parent argument is used.
    irr::scene::ISceneNode* holder = RendererScene()->addEmptySceneNode();
    const float centre[3] = {1, 2, 3};
    const float direction[3] = {0, 0.1f, 0};
    struct Case {
        float gravity[3];
        irr::scene::ISceneNode* parent;
        size_t affectors;
    };
    // No gravity yields only the fade-out affector; a non-zero gravity adds a gravity affector
    // after it.
    const Case cases[] = {{{0, 0, 0}, nullptr, 1}, {{0, -0.5f, 0}, holder, 2}};
    for (const Case& c : cases) {
        irr::scene::IParticleSystemSceneNode* burst =
            AddParticleBurstNode(dir.File("spark.tga").c_str(), centre, c.parent, 3.0f, 4.0f, 50,
                                 30, direction, 1000, 3000, c.gravity);
        ASSERT_NE(burst, nullptr);
        // Grabbed so the node survives its own removal from the scene and getParent can still be
        // checked; dropped at the end of the round.
        burst->grab();
        EXPECT_EQ(burst->getParent(),
                  c.parent != nullptr ? c.parent : RendererScene()->getRootSceneNode());
        const auto* emitter = static_cast<irr::scene::IParticleSphereEmitter*>(burst->getEmitter());
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->getType(), irr::scene::EPET_SPHERE);
        EXPECT_EQ(emitter->getCenter(), vector3df(1, 2, 3));
        EXPECT_FLOAT_EQ(emitter->getRadius(), 2.0f);
        EXPECT_EQ(emitter->getMinParticlesPerSecond(), 0u);
        EXPECT_EQ(emitter->getMaxParticlesPerSecond(), 50u);
        // Both start colours have alpha 0, and the colour runs from black to white; SColor takes
        // alpha, red, green, blue.
        EXPECT_EQ(emitter->getMinStartColor(), irr::video::SColor(0, 0, 0, 0));
        EXPECT_EQ(emitter->getMaxStartColor(), irr::video::SColor(0, 255, 255, 255));
        // Lifetimes are in milliseconds, 1000 and 3000 as passed.
        EXPECT_EQ(emitter->getMinLifeTime(), 1000u);
        EXPECT_EQ(emitter->getMaxLifeTime(), 3000u);
        EXPECT_EQ(emitter->getMaxAngleDegrees(), 30);
        ASSERT_EQ(burst->getAffectors().size(), c.affectors);
        auto affector = burst->getAffectors().begin();
        ASSERT_EQ((*affector)->getType(), irr::scene::EPAT_FADE_OUT);
        EXPECT_EQ(static_cast<irr::scene::IParticleFadeOutAffector*>(*affector)->getFadeOutTime(),
                  1000u);
        if (c.affectors == 2) {
            ++affector;
            ASSERT_EQ((*affector)->getType(), irr::scene::EPAT_GRAVITY);
            const auto* gravity = static_cast<irr::scene::IParticleGravityAffector*>(*affector);
            EXPECT_EQ(gravity->getGravity(), vector3df(0, -0.5f, 0));
            EXPECT_FLOAT_EQ(gravity->getTimeForceLost(), 1500.0f);
        }
        const irr::video::SMaterial& material = burst->getMaterial(0);
        EXPECT_FALSE(material.Lighting);
        EXPECT_EQ(material.MaterialType, irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
        EXPECT_NE(material.getTexture(0), nullptr);
        EXPECT_EQ(burst->getRotation(), vector3df(0, 0, 1));
        // It stays until its longest life has passed, then takes itself out of the scene.
        EngineClock::AdvanceSeconds(2.99);
        // Each check follows a frame run after moving the clock. At 2.99 s, short of the 3000 ms
        // longest lifetime, the burst is still parented; at 3.00 s it has left the scene.
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
        EXPECT_NE(burst->getParent(), nullptr);
        EngineClock::AdvanceSeconds(0.01);
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
        EXPECT_EQ(burst->getParent(), nullptr);
        burst->drop();
    }
}

// A node with four materials: none, two "glow" textures, "glow" and "other", "GLOWING".
irr::scene::ISceneNode* MaterialsNode() {
    irr::video::IVideoDriver* driver = RendererDriver();
    const irr::core::dimension2d<irr::u32> size(4, 4);
    // The driver owns the textures. Their names differ in case, so the prefix test can show that
    // matching ignores case.
    irr::video::ITexture* glowA = driver->addTexture(size, "glowA.png");
    irr::video::ITexture* glowB = driver->addTexture(size, "GlowB.png");
    irr::video::ITexture* other = driver->addTexture(size, "other.png");
    irr::video::ITexture* glowing = driver->addTexture(size, "GLOWING.png");
    auto* mesh = new irr::scene::SMesh();
    for (int i = 0; i < 4; ++i) {
        auto* buffer = new irr::scene::SMeshBuffer();
        buffer->Material.DiffuseColor = irr::video::SColor(0xFF101010u);
        buffer->Material.SpecularColor = irr::video::SColor(0xFF202020u);
        buffer->Material.Lighting = true;
        mesh->addMeshBuffer(buffer);
        // Each buffer is dropped after addMeshBuffer and the mesh after the node is made, leaving
        // the mesh and the node holding the references.
        buffer->drop();
    }
    // The textures sit in different layers, so matching must look beyond layer 0.
    mesh->getMeshBuffer(1)->getMaterial().setTexture(0, glowA);
    mesh->getMeshBuffer(1)->getMaterial().setTexture(2, glowB);
    mesh->getMeshBuffer(2)->getMaterial().setTexture(0, glowB);
    mesh->getMeshBuffer(2)->getMaterial().setTexture(1, other);
    mesh->getMeshBuffer(3)->getMaterial().setTexture(3, glowing);
    irr::scene::ISceneNode* node = RendererScene()->addMeshSceneNode(mesh);
    mesh->drop();
    return node;
}

TEST_F(SceneEffectsTest, MaterialColoursFollowTheTexturePrefix) {
    struct Case {
        const char* prefix;
        bool taken[4];
    };
    // A material is taken when each of its textures starts with the prefix, ignoring case. "glow"
    // passes glowA, GlowB and GLOWING but not material 2, whose other texture fails.
    const Case cases[] = {
        {"glow", {true, true, false, true}},
        {"GLOWA", {true, false, false, false}},  // every named texture must match
        {nullptr, {true, true, true, true}},
        {"none", {true, false, false, false}},  // a material without textures is always taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix != nullptr ? c.prefix : "(null)");
        irr::scene::ISceneNode* node = MaterialsNode();
        // The arguments after the prefix, as the checks show, are specular, emissive, diffuse and
        // one more colour; false turns lighting off on the taken materials.
        EXPECT_TRUE(SetSceneNodeMaterialColours(node, false, c.prefix, std::nullopt, 0x80FF0000u,
                                                0x40112233u, std::nullopt));
        for (int i = 0; i < 4; ++i) {
            const irr::video::SMaterial& m = node->getMaterial(static_cast<irr::u32>(i));
            // Materials not taken keep lighting on, diffuse 0xFF101010 and an emissive colour of
            // 0.
            EXPECT_EQ(m.Lighting, !c.taken[i]) << i;
            EXPECT_EQ(m.DiffuseColor.color, c.taken[i] ? 0x40112233u : 0xFF101010u) << i;
            EXPECT_EQ(m.EmissiveColor.color, c.taken[i] ? 0x80FF0000u : 0u) << i;
            EXPECT_EQ(m.SpecularColor.color, 0xFF202020u) << i;  // none given: unchanged
        }
        // Each case builds a fresh node, so one case's colours cannot leak into the next.
        node->remove();
    }
    EXPECT_FALSE(SetSceneNodeMaterialColours(nullptr, true, nullptr, 1u, 1u, 1u, 1u));
}

TEST_F(SceneEffectsTest, GameFormsWorkOnEngineNodes) {
    CNode3D board;
    ASSERT_TRUE(board.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
    // The board's own scene node, whose children show where a burst is attached.
    irr::scene::ISceneNode* scene = CNode3DInternal::SceneNode(board);
    const float centre[3] = {1, 111, 17};
    const float direction[3] = {0.0085f, -0.0085f, 0.0085f};
    const float still[3] = {0, 0, 0};
    const size_t children = scene->getChildren().size();
    EXPECT_TRUE(AddParticleBurst("star_red.png", centre, &board, 0.5f, 0.5f, 75, 125, direction,
                                 10000, 25000, still));
    EXPECT_EQ(scene->getChildren().size(), children + 1) << "the burst moves with the board";
    // With no parent the burst is not added under the board, so the board's child count stays the
    // same.
    EXPECT_TRUE(AddParticleBurst("star_red.png", centre, nullptr, 0.5f, 0.5f, 75, 125, direction,
                                 10000, 25000, still));
    EXPECT_EQ(scene->getChildren().size(), children + 1);

    EXPECT_TRUE(SetMaterialColours(&board, true, nullptr, 0xFF102030u, std::nullopt, std::nullopt,
                                   std::nullopt));
    // With true the material ends with lighting on.
    EXPECT_TRUE(scene->getMaterial(0).Lighting);
    EXPECT_EQ(scene->getMaterial(0).SpecularColor.color, 0xFF102030u);
    EXPECT_FALSE(SetMaterialColours(nullptr, true, nullptr, 1u, 1u, 1u, 1u));
    CNode3D empty;  // never made: no scene node
    EXPECT_FALSE(SetMaterialColours(&empty, true, nullptr, 1u, 1u, 1u, 1u));
}

TEST_F(SceneEffectsTest, WithoutA3DRendererNothingIsMade) {
    // With the device closed first, every call gives null or false; TearDown closes it again.
    g_VideoDevice.Close();
    const float v[3] = {1, 1, 1};
    EXPECT_EQ(g_SceneEffects.StartCameraMove(v, v, 1.0f, 1.0f, 0.0f), nullptr);
    EXPECT_EQ(AddParticleBurstNode("spark.tga", v, nullptr, 1, 1, 1, 1, v, 1, 1, v), nullptr);
    EXPECT_FALSE(AddParticleBurst("spark.tga", v, nullptr, 1, 1, 1, 1, v, 1, 1, v));
    CSceneEffects::CameraMove none = nullptr;
    EXPECT_FALSE(g_SceneEffects.UpdateCameraMove(none));
    EXPECT_FALSE(g_SceneEffects.StopCameraMove(none, true));
}

// Reads one 32-bit pixel at column x, row y: rows are pitch bytes apart and pixels are 4 bytes
// wide. memcpy avoids an unaligned read, and the lock is released before returning.
uint32_t PixelOf(CNode2D& node, int32_t x, int32_t y) {
    int32_t pitch = 0;
    const uint8_t* bits = node.LockPixels(&pitch);
    uint32_t pixel = 0;
    std::memcpy(&pixel, bits + y * pitch + 4 * x, 4);
    node.UnlockPixels();
    return pixel;
}

// Every pixel of the test picture has its own colour, so each check names one source pixel;
// kMagenta is the key colour left out of copies.
constexpr uint32_t kA = 0xFF0000A0u, kB = 0xFF00B000u, kC = 0xFFC00000u, kD = 0xFF0D0D0Du;
constexpr uint32_t kE = 0xFFE0E000u, kF = 0xFF00F0F0u, kG = 0xFF707070u, kMagenta = 0xFFFF00FFu;

TEST_F(SceneEffectsTest, PicturesAreCopiedAtTheirAnchorWithoutTheKeyColour) {
    // 4 x 2: A B C D / E F G magenta
    imagefiles::WriteTga(dir.File("pic.tga"), 4, 2, {kA, kB, kC, kD, kE, kF, kG, kMagenta});
    struct Case {
        int32_t anchor, x, y;
        const SRect* source;
        int32_t left, top;  // where the copy's top-left corner lands
    };
    // Columns 1 and 2 of both rows: B C over F G.
    const SRect middle = {1, 0, 3, 2};
    // For the 4 x 2 picture, anchor 1 puts the corner at (x, y). Anchor 0 moves it back by half
    // the size (50, 50 to 48, 49), and anchor 2 forward by the whole size (10, 10 to 14, 12).
    // Anchor 3 moves it down by the height only, and anchor 4 right by the width only.
    const Case cases[] = {
        {1, 0, 78, nullptr, 0, 78},   {0, 50, 50, nullptr, 48, 49}, {2, 10, 10, nullptr, 14, 12},
        {3, 10, 10, nullptr, 10, 12}, {4, 10, 10, nullptr, 14, 10}, {1, 20, 20, &middle, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        CNode2D target;
        const SRect area = {0, 0, 100, 100};
        // A blank 100 x 100 node, so any pixel the copy did not reach reads 0.
        ASSERT_TRUE(target.Load(nullptr, nullptr, &area));
        ASSERT_TRUE(DrawPictureOntoNode(dir.File("pic.tga").c_str(), c.source, &target, c.x, c.y,
                                        c.anchor));
        if (c.source == nullptr) {
            EXPECT_EQ(PixelOf(target, c.left, c.top), kA);
            EXPECT_EQ(PixelOf(target, c.left + 3, c.top), kD);
            EXPECT_EQ(PixelOf(target, c.left + 2, c.top + 1), kG);
            EXPECT_EQ(PixelOf(target, c.left + 3, c.top + 1), 0u);  // the key colour is left out
            EXPECT_EQ(PixelOf(target, c.left + 4, c.top), 0u);
            EXPECT_EQ(PixelOf(target, c.left - 1, c.top), 0u);
        } else {
            EXPECT_EQ(PixelOf(target, c.left, c.top), kB);
            EXPECT_EQ(PixelOf(target, c.left + 1, c.top + 1), kG);
            EXPECT_EQ(PixelOf(target, c.left + 2, c.top), 0u);
        }
    }
    // Copies reaching past the node's edge are cut there.
    CNode2D small;
    const SRect tiny = {0, 0, 2, 2};
    ASSERT_TRUE(small.Load(nullptr, nullptr, &tiny));
    // At (-1, 1), the picture's column 0 falls off the left edge, column 3 off the right edge and
    // its second row off the bottom, leaving B and C in row 1.
    EXPECT_TRUE(DrawPictureOntoNode(dir.File("pic.tga").c_str(), nullptr, &small, -1, 1, 1));
    EXPECT_EQ(PixelOf(small, 0, 1), kB);
    EXPECT_EQ(PixelOf(small, 1, 1), kC);
    // A null node or a missing file makes the call fail.
    EXPECT_FALSE(DrawPictureOntoNode(dir.File("pic.tga").c_str(), nullptr, nullptr, 0, 0, 1));
    EXPECT_FALSE(DrawPictureOntoNode(dir.File("absent.tga").c_str(), nullptr, &small, 0, 0, 1));
}

TEST_F(SceneEffectsTest, PackMembersStoredTurnedAreCopiedUpright) {
    // The member is stored 4 wide and 2 high at (4, 4) of the sheet; shown turned it is 2 wide
    // and 4 high, the stored top row running up its left side.
    std::vector<uint32_t> sheet = imagefiles::Solid(16, 16, 0xFF000001u);
    const uint32_t stored[2][4] = {{kA, kB, kC, kD}, {kE, kF, kG, kMagenta}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            sheet[static_cast<size_t>((4 + y) * 16 + 4 + x)] = stored[y][x];
        }
    }
    imagefiles::WriteTga(dir.File("sheet.tga"), 16, 16, sheet);
    // The two members differ only in their last field, and only "side" is drawn turned.
    testsupport::WriteText(dir.File("Pack.tid"),
                           "side " + dir.File("sheet.tga") + " 4 4 8 6 0 0 1 1 1\n" + "flat " +
                               dir.File("sheet.tga") + " 4 4 8 6 0 0 1 1 0\n");
    CNode2D target;
    const SRect area = {0, 0, 32, 32};
    ASSERT_TRUE(target.Load(nullptr, nullptr, &area));
    // ">>" after the pack path names the member to draw.
    ASSERT_TRUE(DrawPictureOntoNode((dir.File("Pack.tid") + ">>side").c_str(), nullptr, &target, 10,
                                    10, 1));
    // Read from the top, column 0 is D C B A, the stored top row running upwards. Column 1 is the
    // key colour, left out as 0, then G F E.
    const uint32_t upright[4][2] = {{kD, 0u}, {kC, kG}, {kB, kF}, {kA, kE}};
    for (int v = 0; v < 4; ++v) {
        for (int u = 0; u < 2; ++u) {
            EXPECT_EQ(PixelOf(target, 10 + u, 10 + v), upright[v][u]) << u << "," << v;
        }
    }
    // Column 12 is untouched, because the turned copy is only 2 wide.
    EXPECT_EQ(PixelOf(target, 12, 10), 0u);
    // Centred, the turned size counts: 2 x 4 around (20, 20).
    ASSERT_TRUE(DrawPictureOntoNode((dir.File("Pack.tid") + ">>side").c_str(), nullptr, &target, 20,
                                    20, 0));
    // Centring 2 x 4 around (20, 20) puts the top-left at (19, 18), which holds D.
    EXPECT_EQ(PixelOf(target, 19, 18), kD);
    // The same member stored flat starts at the member's corner, not the sheet's.
    ASSERT_TRUE(
        DrawPictureOntoNode((dir.File("Pack.tid") + ">>flat").c_str(), nullptr, &target, 0, 28, 1));
    EXPECT_EQ(PixelOf(target, 0, 28), kA);
    // (3, 29) is the member's key-colour pixel, left out as 0.
    EXPECT_EQ(PixelOf(target, 3, 29), 0u);
}

}  // namespace

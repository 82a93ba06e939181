// The engine's wiring of media: the media library's factory (objects made and released by
// kind), video frames shown in 2D nodes, and the sound listener following the camera.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../video/ImageFiles.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/Text.h"
#include "engine/assets/VideoFrame.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/CameraListener.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Effect.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "support/TestSupport.h"

namespace {

// Each test runs on a headless 800x600 video device under virtual time; a logical size of 0,0 and
// a frame rate of 0 are set before Create.
class MediaWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetLogicalSize(0, 0);
        g_VideoDevice.SetFrameRate(0);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
    }
    void TearDown() override {
        // The listener hook is removed before Close, so no per-frame call refers to an audio
        // object a test has already closed.
        g_VideoDevice.SetListenerUpdate(nullptr);
        g_VideoDevice.Close();
        // Restores the default frame rate for the tests that follow.
        g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
        EngineClock::UseRealTime();
    }
    testsupport::ScratchDir dir{"media_wiring"};
};

// A quad from -1 to 1 on x and y made of two triangles, so a model loaded from it is 2 units wide.
const char kQuadMesh[] = R"(xof 0303txt 0032

Mesh Quad {
 4;
 -1.0;-1.0;0.0;,
 1.0;-1.0;0.0;,
 1.0;1.0;0.0;,
 -1.0;1.0;0.0;;
 2;
 3;0,1,2;,
 3;0,2,3;;
}
)";

TEST_F(MediaWiringTest, TheFactoryMakesEachKindAndClearReleasesIt) {
    // Relative sources such as "pic.tga" resolve in the scratch folder while this object lives.
    testsupport::WorkingDirectory cwd{dir.Path()};
    imagefiles::WriteTga("pic.tga", 40, 20, imagefiles::Solid(40, 20, 0xFF00FF00u));
    testsupport::WriteText("quad.x", kQuadMesh);
    CMediaLibrary library;
    InstallMediaFactory(library);
    const SMediaRow table[] = {
        {"Picture", "pic.tga", 1, {}},
        {"Blank", "board.image", 2, {}},
        {"Model", "quad.x", 1, {}},
        {"NoModel", "absent.x", 1, {}},
        {"Empty3D", "holder.model", 1, {}},
        {"Sign", "pic.tga.rectangle3d", 1, {}},
        {"Font", "DejaVuSans.ttf::DejaVu Sans", 1, {}},
        {nullptr, nullptr, 0, {}},
    };
    // Eight items, because Blank's count of 2 makes two empty images.
    EXPECT_EQ(library.Load(table, false), 8);
    auto* picture = static_cast<CNode2D*>(library.Find("Picture", 0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->imageWidth, 40);
    // Index 1 is Blank's second item.
    auto* blank = static_cast<CNode2D*>(library.Find("Blank", 1));
    ASSERT_NE(blank, nullptr);
    EXPECT_FALSE(blank->HasPicture());
    auto* model = static_cast<CNode3D*>(library.Find("Model", 0));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->HasSceneNode());
    // Models are loaded hidden.
    EXPECT_FALSE(model->IsVisible());
    EXPECT_NEAR(model->GetWidth(), 2.0f, 1e-4f);
    auto* noModel = static_cast<CNode3D*>(library.Find("NoModel", 0));
    ASSERT_NE(noModel, nullptr);  // kept, with nothing in the scene
    EXPECT_FALSE(noModel->HasSceneNode());
    auto* sign = static_cast<CNode3D*>(library.Find("Sign", 0));
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->Kind(), CNode3D::kKindRectangle);
    EXPECT_FALSE(sign->IsVisible());
    // The rectangle's width is the 40-pixel picture over the 800-pixel screen width.
    EXPECT_FLOAT_EQ(sign->RectangleSize()[0], 40.0f / 800.0f);
    auto* font = static_cast<CText*>(library.Find("Font", 0));
    ASSERT_NE(font, nullptr);
    // A TrueType row with no stated size gets 32.
    EXPECT_EQ(font->size, 32);
    // Effects go with the nodes; the leak check of the test run sees that all is freed.
    blank->AddEffect(CEffect::Create(1, nullptr, nullptr, 1.0f));
    model->AddEffect(CEffect::Create(1, nullptr, nullptr, 1.0f));
    model->SetName("listed");
    library.Clear();
    EXPECT_EQ(library.ItemCount(), 0u);
    EXPECT_EQ(g_VideoDevice.Nodes3D().Count(), 0);
}

TEST_F(MediaWiringTest, EmptyTextItemsAreNodesAndAreReleasedAsNodes) {
    CMediaLibrary::Factory factory = MakeMediaFactory();
    // An empty-text item is a 2D node; releasing it with MEDIA_TEXT must delete it as a node so it
    // leaves layer 0. A text from trueTypeText with no face still exists and goes the same way.
    void* node = factory.emptyText("score.text2d");
    void* text = factory.trueTypeText(nullptr, 20);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(text, nullptr);
    static_cast<CNode2D*>(node)->AddToLayers(0);
    factory.release(MEDIA_TEXT, node);
    factory.release(MEDIA_TEXT, text);
    EXPECT_EQ(g_VideoDevice.Layer(0)->Count(), 0);  // deleted as a node: off its layer
}

TEST_F(MediaWiringTest, VideoFramesAreCopiedIntoTheNodeOnce) {
    const std::string red = dir.File("red.m2v");
    // A red 64x48 clip at 25 frames per second lasting 0.2 s, so five frames.
    if (testsupport::RunCommand(
            "ffmpeg -nostdin -loglevel error -f lavfi -i color=c=red:s=64x48:r=25:d=0.2 "
            "-c:v mpeg2video -q:v 2 -f mpeg2video -y " +
            red) != 0) {
        GTEST_SKIP() << "ffmpeg is needed to make the fixture";
    }
    CVideoPlayer player;
    ASSERT_TRUE(player.Open(red.c_str(), true));
    CNode2D node;
    imagefiles::WriteTga(dir.File("other.tga"), 8, 8, imagefiles::Solid(8, 8, 0xFF0000FFu));
    ASSERT_TRUE(node.Load(dir.File("other.tga").c_str()));  // a shared picture: not drawn into
    ASSERT_TRUE(ShowVideoFrame(&node, player));
    EXPECT_EQ(node.imageWidth, 64);
    EXPECT_EQ(node.imageHeight, 48);
    // The node now owns its pixels, so the shared 8x8 picture is left as it was; untouched loads
    // it again below to show this.
    EXPECT_EQ(node.shared, 0);
    int32_t pitch = 0;
    const uint8_t* bits = node.LockPixels(&pitch);
    ASSERT_NE(bits, nullptr);
    uint32_t pixel = 0;
    // Reads the centre pixel: row 24 through the pitch, column 32 at four bytes per pixel.
    std::memcpy(&pixel, bits + 24 * pitch + 32 * 4, 4);
    node.UnlockPixels();
    // The top byte is opaque, bits 16-23 are high and the low byte is low. Thresholds are used
    // because MPEG-2 colour conversion does not keep red exact.
    EXPECT_EQ(pixel >> 24, 255u);
    EXPECT_GT((pixel >> 16) & 0xFF, 210u);
    EXPECT_LT(pixel & 0xFF, 40u);
    // The frame is released: nothing more until the player decodes another one.
    EXPECT_FALSE(ShowVideoFrame(&node, player));
    CNode2D untouched;
    ASSERT_TRUE(untouched.Load(dir.File("other.tga").c_str()));
    EXPECT_EQ(untouched.imageWidth, 8);
    // A null node is refused.
    EXPECT_FALSE(ShowVideoFrame(nullptr, player));
}

TEST_F(MediaWiringTest, TheListenerFollowsTheCameraEachFrame) {
    CAudio audio;
    ASSERT_TRUE(audio.CreateLoopback(1));
    ASSERT_TRUE(audio.HasListener());
    // Installs a per-frame hook; each BeginFrame/EndFrame pair then moves the listener to the
    // camera.
    FollowCameraWithListener(g_VideoDevice, audio);
    // Makes this output current so alGetListener3f reads its context.
    audio.Output()->MakeCurrent();
    const struct { float x, y, z; } places[] = {{1, 2, 3}, {-4, 0.5f, 10}};
    for (const auto& at : places) {
        RendererCamera()->setPosition(irr::core::vector3df(at.x, at.y, at.z));
        // setPosition changes only Irrlicht's relative position; the absolute one the hook reads
        // is refreshed here.
        RendererCamera()->updateAbsolutePosition();
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
        float x = 0, y = 0, z = 0;
        alGetListener3f(AL_POSITION, &x, &y, &z);
        // The sound device scales by its distance factor: the direction must match.
        ASSERT_NE(x, 0.0f);
        // k is the device's scale. For example, a camera at (1,2,3) must put the listener at
        // (k,2k,3k) with k above 0.
        const float k = x / at.x;
        EXPECT_GT(k, 0.0f);
        EXPECT_FLOAT_EQ(y, k * at.y);
        EXPECT_FLOAT_EQ(z, k * at.z);
    }
    g_VideoDevice.SetListenerUpdate(nullptr);
    audio.Close();
}

}  // namespace

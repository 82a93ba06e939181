/*
 * Checks the 2D picture node against a headless 800 x 600 device that runs on virtual time. It
 * covers placement by anchor, scale, parent and crops, frame strips and tables, colour keying,
 * opacity blending, blank and pack pictures, layers, copied settings, and deletion both during and
 * outside the frame walk. Each test builds nodes and then either calls Draw directly and reads
 * screenRect, or uses DrawAlone to render one frame and read pixels from the captured frame. Every
 * test needs SetUp to have created the device first, because nodes load their textures into it and
 * register on its layers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageFiles.h"
#include "engine/video/Node2DInternal.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Effect.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "support/TestSupport.h"

namespace {

class Node2DTest : public ::testing::Test {
protected:
    // Virtual time is switched on before the device exists. With the logical size cleared, the
    // default position checked below comes out as half of the 800 x 600 device size.
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetLogicalSize(0, 0);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
    }
    // Closes the device before going back to the real clock, the reverse of SetUp.
    void TearDown() override {
        g_VideoDevice.Close();
        EngineClock::UseRealTime();
    }
    // Draws one frame with only the given node on layer 0.
    void DrawAlone(CNode2D& node) {
        node.AddToLayers(0);
        g_VideoDevice.SetActiveLayer(0);
        g_VideoDevice.BeginFrame();
        // A null name asks only for the capture that LastFrame returns, which PixelAt reads. The
        // node then leaves layer 0 so that the next DrawAlone call draws it alone again.
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        node.RemoveFromLayers(0);
    }
    // The captured frame holds one 32-bit word per pixel in rows of LastFrameWidth. The mask drops
    // the top byte so results compare as 0xRRGGBB. At (400, 300) the index is 300 * 800 + 400 =
    // 240400.
    uint32_t PixelAt(int x, int y) const {
        return g_VideoDevice
                   .LastFrame()[static_cast<size_t>(y * g_VideoDevice.LastFrameWidth() + x)] &
               0xFFFFFFu;
    }
    // Per-test scratch directory for the pictures and pack files written below.
    testsupport::ScratchDir dir{"node2d"};
};

// Red-ish per channel: the software renderer rounds a little.
bool IsColour(uint32_t rgb, uint32_t expected) {
    // Compares the three low bytes one at a time, and a channel more than 6 away fails. So
    // 0xA52580 still matches a drawn 0xA72481.
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((rgb >> shift) & 0xFF) -
                     static_cast<int>((expected >> shift) & 0xFF)) > 6) {
            return false;
        }
    }
    return true;
}

// A new node centres itself on the 800 x 600 screen, starts at full white colour and over 3D, and
// has nothing to draw until a picture is loaded.
TEST_F(Node2DTest, DefaultsFollowTheLogicalSize) {
    CNode2D node;
    EXPECT_EQ(node.x, 400.0f);
    EXPECT_EQ(node.y, 300.0f);
    EXPECT_EQ(node.anchorX, CNode2D::kAnchorCentre);
    EXPECT_EQ(node.over3D, 1);
    EXPECT_EQ(node.colour, 0xFFFFFFFFu);
    EXPECT_FALSE(node.Draw(1));  // no picture
}

// The 100 x 50 picture is loaded once and redrawn at (400, 300) for each anchor and scale. The
// cases show the rule: -5 centres, -1 and -2 put the left and top edges on the position, and -3
// and -4 put the right and bottom edges there. A positive anchor is a pixel offset into the
// picture that scales with it: (10, 20) at scale 2 gives left 400 - 20 = 380, top 300 - 40 = 260
// and right 380 + 200 = 580.
TEST_F(Node2DTest, AnchorsAndScalePlaceTheDrawnRectangle) {
    imagefiles::WriteTga(dir.File("pic.tga"), 100, 50, imagefiles::Solid(100, 50, 0xFF00FF00u));
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("pic.tga").c_str()));
    EXPECT_EQ(node.imageWidth, 100);
    EXPECT_EQ(node.imageHeight, 50);
    EXPECT_EQ(node.hasAlpha, 1);
    struct Case {
        int32_t anchorX, anchorY;
        float scale;
        SRect expected;
    };
    const Case cases[] = {
        {-5, -5, 1.0f, {350, 275, 450, 325}}, {-3, -4, 1.0f, {300, 250, 400, 300}},
        {-1, -2, 1.0f, {400, 300, 500, 350}}, {10, 20, 1.0f, {390, 280, 490, 330}},
        {-5, -5, 2.0f, {300, 250, 500, 350}}, {10, 20, 2.0f, {380, 260, 580, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchorX << "," << c.anchorY << " x" << c.scale);
        node.x = 400;
        node.y = 300;
        node.anchorX = c.anchorX;
        node.anchorY = c.anchorY;
        node.scaleX = node.scaleY = c.scale;
        EXPECT_TRUE(node.Draw(1));
        EXPECT_EQ(node.screenRect.left, c.expected.left);
        EXPECT_EQ(node.screenRect.top, c.expected.top);
        EXPECT_EQ(node.screenRect.right, c.expected.right);
        EXPECT_EQ(node.screenRect.bottom, c.expected.bottom);
    }
    // A hidden node reports that nothing was drawn, and so does a visible one drawn with 0.
    node.SetVisible(false);
    EXPECT_FALSE(node.Draw(1));
    node.SetVisible(true);
    EXPECT_FALSE(node.Draw(0));
}

// The child's position adds the parent's, and each crop trims only its own side. Left = 10 + 100 +
// cropLeft 5 = 115 and right = 10 + 100 + 100 = 210. Top = 20 + 100 = 120 and bottom = 120 + 50 -
// cropBottom 10 = 160.
TEST_F(Node2DTest, ParentMovesTheChildAndCropsShrinkIt) {
    imagefiles::WriteTga(dir.File("pic.tga"), 100, 50, imagefiles::Solid(100, 50, 0xFF00FF00u));
    CNode2D parent;
    parent.x = 10;
    parent.y = 20;
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("pic.tga").c_str()));
    node.parent = &parent;
    node.x = 100;
    node.y = 100;
    node.anchorX = CNode2D::kAnchorLeft;
    node.anchorY = CNode2D::kAnchorTop;
    node.cropLeft = 5;
    node.cropBottom = 10;
    ASSERT_TRUE(node.Draw(1));
    EXPECT_EQ(node.screenRect.left, 115);
    EXPECT_EQ(node.screenRect.top, 120);
    EXPECT_EQ(node.screenRect.right, 210);
    EXPECT_EQ(node.screenRect.bottom, 160);
}

// frameCount 4 splits the 64 x 256 strip into four 64 x 64 frames, and the centre pixel is checked
// for each index. Indices are clamped rather than wrapped: 9 shows the last frame (yellow) and -3
// the first (red).
TEST_F(Node2DTest, FrameStripShowsTheClampedFrame) {
    // Four 64 x 64 frames stacked vertically, each a different colour.
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    std::vector<uint32_t> strip;
    for (uint32_t c : colours) {
        for (int i = 0; i < 64 * 64; ++i)
            strip.push_back(c);
    }
    imagefiles::WriteTga(dir.File("strip.tga"), 64, 256, strip);
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("strip.tga").c_str()));
    node.frameCount = 4;
    struct Case {
        int32_t index;
        uint32_t colour;
    };
    for (const Case& c :
         {Case{0, 0xFF0000u}, Case{2, 0x0000FFu}, Case{9, 0xFFFF00u}, Case{-3, 0xFF0000u}}) {
        SCOPED_TRACE(c.index);
        node.frameIndex = c.index;
        DrawAlone(node);
        EXPECT_EQ(node.screenRect.right - node.screenRect.left, 64);
        EXPECT_EQ(node.screenRect.bottom - node.screenRect.top, 64);
        EXPECT_TRUE(IsColour(PixelAt(400, 300), c.colour)) << std::hex << PixelAt(400, 300);
    }
    // A frame table replaces the even split. Entry 1 covers columns 0 to 32 of rows 64 to 96,
    // inside the green frame, so the drawn width falls to 32.
    const SRect table[2] = {{0, 192, 64, 256}, {0, 64, 32, 96}};
    node.SetFrameTable(table, 2);
    node.frameIndex = 1;
    DrawAlone(node);
    EXPECT_EQ(node.screenRect.right - node.screenRect.left, 32);
    EXPECT_TRUE(IsColour(PixelAt(400, 300), 0x00FF00u));
}

// The BMP has no alpha channel: its left 16 columns are green and its right 16 magenta. Drawn
// centred, it spans x 384 to 416, so x 392 shows green. At x 408 the 0x4B4BFF background shows,
// because the magenta was made transparent.
TEST_F(Node2DTest, MagentaIsTransparentInPicturesWithoutAlpha) {
    std::vector<uint32_t> pixels = imagefiles::Solid(32, 32, 0xFFFF00FFu);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 16; ++x)
            pixels[static_cast<size_t>(y * 32 + x)] = 0xFF00FF00u;
    }
    imagefiles::WriteBmp(dir.File("keyed.bmp"), 32, 32, pixels);
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("keyed.bmp").c_str()));
    EXPECT_EQ(node.hasAlpha, 0);
    DrawAlone(node);
    EXPECT_TRUE(IsColour(PixelAt(392, 300), 0x00FF00u)) << std::hex << PixelAt(392, 300);
    EXPECT_TRUE(IsColour(PixelAt(408, 300), 0x4B4BFFu)) << std::hex << PixelAt(408, 300);
    // Locked pixels are 4 bytes each, with alpha in byte 3. In row 0, pixel 0 is green and pixel
    // 31 is magenta, so keying sets alpha 0 in the stored pixels themselves.
    int32_t pitch = 0;
    const uint8_t* bits = node.LockPixels(&pitch);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[3], 0xFF);           // green pixel opaque
    EXPECT_EQ(bits[4 * 31 + 3], 0x00);  // magenta pixel keyed out
    node.UnlockPixels();
}

TEST_F(Node2DTest, OpacityBlendsWithTheBackground) {
    imagefiles::WriteTga(dir.File("red.tga"), 16, 16, imagefiles::Solid(16, 16, 0xFFFF0000u));
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("red.tga").c_str()));
    struct Case {
        float opacity;
        uint32_t colour;
    };
    // Background 4B4BFF; 0.5 draws with alpha 127 of 255.
    const Case cases[] = {{0.0f, 0xFF0000u}, {1.0f, 0xFF0000u}, {1.5f, 0xFF0000u},
                          {0.5f, 0xA52580u}, {0.5f, 0xA52580u}, {0.25f, 0x7A3AC0u}};
    // Opacity 0 and values above 1 draw fully opaque, just as 1 does. At 0.5, red blends with the
    // 0x4B4BFF background: R = (255 * 127 + 75 * 128) / 255 ≈ 165 = 0xA5, G = 75 * 128 / 255 ≈ 37
    // = 0x25 and B = 255 * 128 / 255 = 0x80.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        node.opacity = c.opacity;
        DrawAlone(node);
        EXPECT_TRUE(IsColour(PixelAt(400, 300), c.colour)) << std::hex << PixelAt(400, 300);
    }
}

// Loading with no file and only a rectangle makes a blank picture at 4 bytes a pixel. Its texture
// width is rounded up to a power of two: 100 becomes 128 with pitch 512, 64 stays with pitch 256,
// and 1 stays with pitch 4. The stock name prefix and the zeroed first pixel show that it is a
// fresh blank.
TEST_F(Node2DTest, BlankPicturesGetPowerOfTwoTextures) {
    struct Case {
        int32_t w, h, pitch;
    };
    for (const Case& c : {Case{100, 60, 512}, Case{64, 64, 256}, Case{1, 3, 4}}) {
        SCOPED_TRACE(c.w);
        CNode2D node;
        const SRect rect = {0, 0, c.w, c.h};
        ASSERT_TRUE(node.Load(nullptr, nullptr, &rect));
        EXPECT_EQ(node.imageWidth, c.w);
        EXPECT_EQ(node.imageHeight, c.h);
        EXPECT_EQ(std::strncmp(node.Name(), "Stock#", 6), 0);
        int32_t pitch = 0;
        const uint8_t* bits = node.LockPixels(&pitch);
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(bits[0] | bits[1] | bits[2] | bits[3], 0);
        node.UnlockPixels();
    }
}

TEST_F(Node2DTest, TexturePackEntries) {
    std::vector<uint32_t> sheet = imagefiles::Solid(64, 64, 0xFF0000FFu);
    for (int y = 16; y < 48; ++y) {
        for (int x = 0; x < 16; ++x)
            sheet[static_cast<size_t>(y * 64 + x)] = 0xFFFF0000u;
    }
    imagefiles::WriteTga(dir.File("sheet.tga"), 64, 64, sheet);
    const std::string image = dir.File("sheet.tga");
    // Each pack line gives a member name, an image path, the entry's left, top, right and bottom,
    // four more numbers and a final flag. The numbers may be split by spaces, a tab or commas, and
    // lines may end in CRLF or LF.
    testsupport::WriteText(dir.File("Pack.tid"),
                           "buttons long name.tga " + image + " 32 0 64 16 0 0 1 1 0\r\n" +
                               "Red Bar.tga\t" + image + ",0,16,16,48, 0.0,0.0,1,1, 1\n" +
                               "buttons.tga " + image + " 0 0 8 8 0 0 1 1 0\n");
    struct Case {
        const char* member;
        SRect rect;
        float rotation;
    };
    const Case cases[] = {
        // A name that begins an earlier line matches that earlier line.
        {"buttons", {32, 0, 64, 16}, 0.0f},
        {"red bar.tga", {0, 16, 16, 48}, 270.0f},
    };
    // Members are matched without regard to case, since "red bar.tga" finds "Red Bar.tga". A final
    // flag of 1 gives a pack rotation of 270. The picture's size is the entry's rectangle, and its
    // name is the whole path including the member.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        CNode2D node;
        const std::string path = dir.File("Pack.tid") + ">>" + c.member;
        ASSERT_TRUE(node.Load(path.c_str()));
        EXPECT_EQ(node.inPack, 1);
        EXPECT_EQ(node.shared, 1);
        EXPECT_EQ(node.sourceRect.left, c.rect.left);
        EXPECT_EQ(node.sourceRect.bottom, c.rect.bottom);
        EXPECT_EQ(node.imageWidth, c.rect.right - c.rect.left);
        EXPECT_EQ(node.imageHeight, c.rect.bottom - c.rect.top);
        EXPECT_EQ(node.packRotation, c.rotation);
        EXPECT_STREQ(node.Name(), path.c_str());
    }
    // An absent member and an absent pack file both make Load fail.
    CNode2D missing;
    EXPECT_FALSE(missing.Load((dir.File("Pack.tid") + ">>nothing").c_str()));
    EXPECT_FALSE(missing.Load((dir.File("Absent.tid") + ">>buttons").c_str()));
}

// The entry (0, 16)-(16, 48) is the all-red block of the sheet, flagged as stored turned. Shown 32
// x 16 around (400, 300), it spans y 292 to 308. So (386, 300) is red, and (400, 290), just above
// it, is the background.
TEST_F(Node2DTest, RotatedPackEntryIsDrawnTurned) {
    std::vector<uint32_t> sheet = imagefiles::Solid(64, 64, 0xFF0000FFu);
    for (int y = 16; y < 48; ++y) {
        for (int x = 0; x < 16; ++x)
            sheet[static_cast<size_t>(y * 64 + x)] = 0xFFFF0000u;
    }
    imagefiles::WriteTga(dir.File("sheet.tga"), 64, 64, sheet);
    testsupport::WriteText(dir.File("Pack.tid"),
                           "bar " + dir.File("sheet.tga") + " 0 16 16 48 0 0 0 0 1\n");
    CNode2D node;
    ASSERT_TRUE(node.Load((dir.File("Pack.tid") + ">>bar").c_str()));
    DrawAlone(node);
    // Stored 16 wide and 32 high, shown 32 wide and 16 high.
    EXPECT_EQ(node.screenRect.right - node.screenRect.left, 32);
    EXPECT_EQ(node.screenRect.bottom - node.screenRect.top, 16);
    EXPECT_TRUE(IsColour(PixelAt(386, 300), 0xFF0000u)) << std::hex << PixelAt(386, 300);
    EXPECT_TRUE(IsColour(PixelAt(400, 290), 0x4B4BFFu)) << std::hex << PixelAt(400, 290);
}

// The entry (8, 16)-(28, 26) is 20 x 10, with its top-left on the pixel set to 0x123456. Cloning
// copies only that part into a texture of its own, so the node leaves the pack and its source
// rectangle restarts at the origin. The pitch is the width rounded up to 32, times 4 bytes. The
// bytes come out blue, green, red, so they read back as 0x123456.
TEST_F(Node2DTest, CloneOfAPackPictureStartsAtTheOrigin) {
    std::vector<uint32_t> sheet = imagefiles::Solid(64, 64, 0xFF0000FFu);
    sheet[static_cast<size_t>(16 * 64 + 8)] = 0xFF123456u;
    imagefiles::WriteTga(dir.File("sheet.tga"), 64, 64, sheet);
    testsupport::WriteText(dir.File("Pack.tid"),
                           "bit " + dir.File("sheet.tga") + " 8 16 28 26 0 0 0 0 0\n");
    CNode2D node;
    ASSERT_TRUE(node.Load((dir.File("Pack.tid") + ">>bit").c_str()));
    ASSERT_TRUE(node.CloneTexture());
    EXPECT_EQ(node.inPack, 0);
    EXPECT_EQ(node.shared, 0);
    EXPECT_EQ(node.sourceRect.left, 0);
    EXPECT_EQ(node.sourceRect.top, 0);
    EXPECT_EQ(node.sourceRect.right, 20);
    EXPECT_EQ(node.sourceRect.bottom, 10);
    int32_t pitch = 0;
    const uint8_t* bits = node.LockPixels(&pitch);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(pitch, 32 * 4);
    EXPECT_EQ(bits[0] | bits[1] << 8 | bits[2] << 16, 0x123456);
    node.UnlockPixels();
}

// AddToLayers(-1) puts the node on every layer, RemoveFromLayers takes it off only the one given,
// and layer 32 is refused.
TEST_F(Node2DTest, LayersAndSettings) {
    CNode2D node;
    EXPECT_TRUE(node.AddToLayers(-1));
    for (int32_t i = 0; i < CVideoDevice::kLayerCount; ++i) {
        EXPECT_TRUE(g_VideoDevice.Layer(i)->Contains(&node));
    }
    EXPECT_TRUE(node.RemoveFromLayers(3));
    EXPECT_FALSE(g_VideoDevice.Layer(3)->Contains(&node));
    EXPECT_TRUE(g_VideoDevice.Layer(4)->Contains(&node));
    EXPECT_FALSE(node.AddToLayers(32));

    // CopySettings with no source fails. With a source it copies position, counter and items, but
    // keeps the target's own colour and flips.
    EXPECT_FALSE(node.CopySettings(nullptr));
    CNode2D source;
    source.x = 12;
    source.colour = 0xFF00FF00u;
    source.flipX = 1;
    source.counter = 7;
    source.SetItem(2, &source);
    ASSERT_TRUE(node.CopySettings(&source));
    EXPECT_EQ(node.x, 12.0f);
    EXPECT_EQ(node.counter, 7);
    EXPECT_EQ(node.GetItem(2), &source);
    EXPECT_EQ(node.colour, 0xFFFFFFFFu);  // colour and flips stay
    EXPECT_EQ(node.flipX, 0);
    // SetItem refuses index -1, and GetItem(-1) yields the same as item 0.
    EXPECT_EQ(node.SetItem(-1, nullptr), -1);
    EXPECT_EQ(node.GetItem(-1), node.GetItem(0));
    {
        CNode2D temporary;
        temporary.AddToLayers(5);
        temporary.AddEffect(CEffect::Create(1, nullptr, nullptr, 1.0f));
    }
    EXPECT_EQ(g_VideoDevice.Layer(5)->Count(), 1);  // only `node` is left
}

// A second Load on a loaded node joins both file names with "<>" in Name. After ReleaseImage the
// node has no picture, and a failed Load also leaves it with none.
TEST_F(Node2DTest, ReloadAndRelease) {
    imagefiles::WriteTga(dir.File("a.tga"), 8, 4, imagefiles::Solid(8, 4, 0xFFFFFFFFu));
    imagefiles::WriteTga(dir.File("b.tga"), 16, 2, imagefiles::Solid(16, 2, 0xFFFFFFFFu));
    CNode2D node;
    ASSERT_TRUE(node.Load(dir.File("a.tga").c_str()));
    ASSERT_TRUE(node.Load(dir.File("b.tga").c_str()));
    EXPECT_EQ(std::string(node.Name()), dir.File("a.tga") + "<>" + dir.File("b.tga"));
    node.ReleaseImage();
    EXPECT_FALSE(node.HasPicture());
    // Reload brings back the latest picture.
    ASSERT_TRUE(node.Reload());
    EXPECT_EQ(node.imageWidth, 16);
    EXPECT_FALSE(node.Load("no such picture.png"));
    EXPECT_FALSE(node.HasPicture());
}

// Callback for CEng::ForEachInGroup: data is the vector that gathers each item in the group's
// order.
void CollectItem(void* item, void* data, intptr_t) {
    static_cast<std::vector<void*>*>(data)->push_back(item);
}

// Returns the items of the named group, gathered by CollectItem.
std::vector<void*> GroupItems(const char* name) {
    std::vector<void*> items;
    CEng::ForEachInGroup(name, CollectItem, &items, 0);
    return items;
}

// The parent is on every layer and in the group, and the child is on layer 2 and in the group.
// Deleting the parent must clear its direct children's parent pointers and drop the parent from
// the group and from every layer.
TEST_F(Node2DTest, DeletedNodeLeavesNoPointerToItselfBehind) {
    imagefiles::WriteTga(dir.File("pic.tga"), 20, 10, imagefiles::Solid(20, 10, 0xFF00FF00u));
    static const char* kGroup = "Smoke";
    CEng::CreateGroup(kGroup, nullptr, 0);
    auto* parent = new CNode2D();
    parent->x = 10;
    parent->y = 20;
    CNode2D child;
    CNode2D grandchild;
    ASSERT_TRUE(child.Load(dir.File("pic.tga").c_str()));
    child.parent = parent;
    grandchild.parent = &child;
    child.anchorX = CNode2D::kAnchorLeft;
    child.anchorY = CNode2D::kAnchorTop;
    child.x = 100;
    child.y = 100;
    CEng::AddToGroup(kGroup, parent);
    CEng::AddToGroup(kGroup, &child);
    parent->AddToLayers(-1);
    child.AddToLayers(2);

    delete parent;
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(grandchild.parent, &child);  // only the deleted node's own children change
    EXPECT_EQ(GroupItems(kGroup), std::vector<void*>{&child});
    for (int32_t i = 0; i < CVideoDevice::kLayerCount; ++i) {
        EXPECT_EQ(g_VideoDevice.Layer(i)->Count(), i == 2 ? 1 : (i == 31 ? 1 : 0)) << i;
    }
    // The child now stands where its own position puts it.
    ASSERT_TRUE(child.Draw(1));
    EXPECT_EQ(child.screenRect.left, 100);
    EXPECT_EQ(child.screenRect.top, 100);
    CEng::ClearGroups();
}

// What the frame callbacks of the next test saw and did.
struct SFrameWork {
    // self is the node whose callback ends itself, and victim is the node that callback deletes,
    // set to null once freed. The counts record how often the other callbacks ran.
    CNode2D* self = nullptr;
    CNode2D* victim = nullptr;
    int victimCalls = 0;
    int lastCalls = 0;
    bool selfGroupedDuringFrame = false;
} g_Work;

// Frame callback of self. It deletes victim at once, asks for its own deletion after the walk, and
// records whether it is still grouped at that moment. Returning true keeps the callback.
bool EndsItselfAndAnother(CNode2D* node) {
    delete g_Work.victim;  // a node further down the layer, deleted at once
    g_Work.victim = nullptr;
    CNode2D::DeleteAtFrameEnd(node);  // its own end: after the walk
    const std::vector<void*> items = GroupItems("Puffs");
    g_Work.selfGroupedDuringFrame = std::find(items.begin(), items.end(), node) != items.end();
    return true;
}
// Would count calls on victim. It never runs, because victim is freed before the walk reaches it
// in the first frame.
bool CountsVictim(CNode2D*) {
    ++g_Work.victimCalls;
    return true;
}
// Returns false, so the node's callback is cleared after its first call.
bool CountsLast(CNode2D*) {
    ++g_Work.lastCalls;
    return false;
}

// Three nodes share layer 0 and the group in the order self, victim, last, and last is self's
// child. In the first frame, self's callback frees victim before the walk reaches it and defers
// its own end. After three frames only last remains: its callback ran once, its parent pointer was
// cleared when self was deleted, and only it was drawn.
TEST_F(Node2DTest, FrameCallbacksMayEndNodesInTheMiddleOfAFrame) {
    imagefiles::WriteTga(dir.File("pic.tga"), 20, 10, imagefiles::Solid(20, 10, 0xFF00FF00u));
    static const char* kGroup = "Puffs";
    CEng::CreateGroup(kGroup, nullptr, 0);
    g_Work = {};
    g_Work.self = new CNode2D();
    g_Work.victim = new CNode2D();
    CNode2D last;
    for (CNode2D* node : {g_Work.self, g_Work.victim, &last}) {
        ASSERT_TRUE(node->Load(dir.File("pic.tga").c_str()));
        node->AddToLayers(0);
        CEng::AddToGroup(kGroup, node);
    }
    last.parent = g_Work.self;
    g_Work.self->frameCallback = EndsItselfAndAnother;
    g_Work.victim->frameCallback = CountsVictim;
    last.frameCallback = CountsLast;
    g_VideoDevice.SetActiveLayer(0);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(g_VideoDevice.BeginFrame());
        ASSERT_TRUE(g_VideoDevice.EndFrame());
    }
    EXPECT_EQ(g_Work.victimCalls, 0);
    EXPECT_TRUE(g_Work.selfGroupedDuringFrame) << "ended at the frame's end, not at once";
    EXPECT_EQ(g_Work.lastCalls, 1) << "the callback returning false ran once";
    EXPECT_EQ(last.frameCallback, nullptr);
    EXPECT_EQ(last.parent, nullptr);
    EXPECT_EQ(GroupItems(kGroup), std::vector<void*>{&last});
    EXPECT_EQ(g_VideoDevice.Layer(0)->Count(), 1);
    EXPECT_EQ(g_VideoDevice.NodesDrawn(), 1);

    // Outside the frame cycle the end comes at once.
    auto* alone = new CNode2D();
    // With no frame in progress, DeleteAtFrameEnd deletes the node at once, so the group is back
    // to just last.
    CEng::AddToGroup(kGroup, alone);
    CNode2D::DeleteAtFrameEnd(alone);
    EXPECT_EQ(GroupItems(kGroup), std::vector<void*>{&last});
    CEng::ClearGroups();
}

// Closing the device changes its generation. Nodes loaded under the old generation then report no
// picture, draw nothing, lock nothing and cannot clone, instead of using textures that went with
// the old renderer.
TEST_F(Node2DTest, PicturesOfAClosedRendererAreNeitherDrawnNorFreed) {
    imagefiles::WriteTga(dir.File("pic.tga"), 20, 10, imagefiles::Solid(20, 10, 0xFF00FF00u));
    CNode2D picture;
    ASSERT_TRUE(picture.Load(dir.File("pic.tga").c_str()));
    CNode2D blank;
    const SRect rect{0, 0, 30, 30};
    ASSERT_TRUE(blank.Load(nullptr, nullptr, &rect));
    const uint64_t generation = g_VideoDevice.Generation();
    g_VideoDevice.Close();
    EXPECT_NE(g_VideoDevice.Generation(), generation);
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                     false, false));
    for (CNode2D* node : {&picture, &blank}) {
        EXPECT_FALSE(node->HasPicture());
        EXPECT_FALSE(node->Draw(1));
        EXPECT_EQ(node->LockPixels(), nullptr);
        EXPECT_FALSE(node->CloneTexture());
    }
    // A node brings its picture back into the new renderer by reloading it.
    ASSERT_TRUE(picture.Reload());
    EXPECT_TRUE(picture.HasPicture());
    EXPECT_TRUE(picture.Draw(1));
    blank.ReleaseImage();  // its texture went with the old renderer: nothing is freed twice
}

// Pictures loaded for 2D have no mip maps. A node with mipMaps set before Load gets its own
// mip-mapped texture of the same file, while the picture's size stays the same.
TEST_F(Node2DTest, PicturesFor2DHaveNoMipMapsAndThoseFor3DDo) {
    imagefiles::WriteTga(dir.File("pic.tga"), 64, 32, imagefiles::Solid(64, 32, 0xFF00FF00u));
    CNode2D sprite;
    ASSERT_TRUE(sprite.Load(dir.File("pic.tga").c_str()));
    CNode2D material;
    material.mipMaps = 1;
    ASSERT_TRUE(material.Load(dir.File("pic.tga").c_str()));
    CNode2D blank;
    const SRect rect{0, 0, 30, 30};
    ASSERT_TRUE(blank.Load(nullptr, nullptr, &rect));
    EXPECT_FALSE(CNode2DInternal::Texture(sprite)->hasMipMaps());
    EXPECT_FALSE(CNode2DInternal::Texture(blank)->hasMipMaps());
    EXPECT_TRUE(CNode2DInternal::Texture(material)->hasMipMaps());
    EXPECT_NE(CNode2DInternal::Texture(sprite), CNode2DInternal::Texture(material));
    EXPECT_EQ(material.imageWidth, sprite.imageWidth);
    // Each kind is cached: a second 2D load shares the first one's texture.
    CNode2D again;
    ASSERT_TRUE(again.Load(dir.File("pic.tga").c_str()));
    EXPECT_EQ(CNode2DInternal::Texture(again), CNode2DInternal::Texture(sprite));
}

}  // namespace

namespace {

// Two screens announced in one frame each get a file of that frame: a second request before the
// capture must not take the first one's place.
TEST_F(Node2DTest, EveryScreenshotAskedForInAFrameIsWritten) {
    // Two different names are requested within the same frame, and the capture at EndFrame writes
    // both of them.
    const std::string first = dir.File("000010-play.png");
    const std::string second = dir.File("000010-play-numberstop.png");
    g_VideoDevice.BeginFrame();
    g_VideoDevice.RequestScreenshot(first.c_str());
    g_VideoDevice.RequestScreenshot(second.c_str());
    g_VideoDevice.EndFrame();
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    // Written once: the next frame's capture writes neither again.
    std::filesystem::remove(first);
    // With the first file deleted, any rewrite would show. After a frame with only a null request,
    // the file must still be absent.
    g_VideoDevice.BeginFrame();
    g_VideoDevice.RequestScreenshot(nullptr);
    g_VideoDevice.EndFrame();
    EXPECT_FALSE(std::filesystem::exists(first));
}

}  // namespace

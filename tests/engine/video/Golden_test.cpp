// Pixels on the real renderers under the test display, compared with golden images per driver.
// GB_UPDATE_GOLDEN=1 rewrites the golden images in the source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ImageFiles.h"
#include "engine/assets/Text.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "support/TestSupport.h"

namespace {

// Every frame the device renders is this size, so LastFrame must hold 320 * 240 = 76800 pixels,
// and every index below is y * kWidth + x.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
// A pixel counts as different only when its largest difference in red, green or blue is more than
// 8; the alpha byte is never compared.
constexpr int kChannelTolerance = 8;
// Of 76800 pixels, 0.002 is 153.6, so up to 153 differing pixels pass and 154 fail.
constexpr double kAllowedMismatch = 0.002;  // share of pixels beyond the tolerance

// The name goes into the test name and the golden file name, and kind is what SetUp passes to
// Create.
struct Driver {
    const char* name;
    int32_t kind;
};

// Every test below runs once per Driver listed in INSTANTIATE_TEST_SUITE_P, against the single
// global g_VideoDevice.
class GoldenTest : public ::testing::TestWithParam<Driver> {
protected:
    // A missing display skips the test rather than failing it. DISPLAY has to be set before
    // Create, because the device opens its window on that display.
    void SetUp() override {
        const std::string display = testsupport::TestDisplay();
        if (display.empty()) {
            GTEST_SKIP() << "no test display";
        }
        // The last argument 1 overwrites any DISPLAY inherited from the environment.
        setenv("DISPLAY", display.c_str(), 1);
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetLogicalSize(0, 0);
        // A failed Create ends SetUp with a fatal failure, and gtest then skips the test body.
        ASSERT_TRUE(g_VideoDevice.Create(GetParam().kind, kWidth, kHeight, 32, false, 0, false,
                                         false, false));
        // This is the same ARGB value as the background in PlainCopiesShowThePictureTexelForTexel,
        // which expects every pixel outside a picture to equal it.
        g_VideoDevice.clearColour = 0xFF303040u;
    }
    // Undoes SetUp in reverse order: the device is closed before the clock goes back to real time.
    void TearDown() override {
        g_VideoDevice.Close();
        EngineClock::UseRealTime();
    }

    // Draws one frame of the active layer and compares it with the golden image.
    void ExpectFrameMatches(const std::string& name) {
        // The order matters: the screenshot is requested between BeginFrame and EndFrame, and
        // LastFrame is read only after EndFrame.
        g_VideoDevice.SetActiveLayer(0);
        g_VideoDevice.BeginFrame();
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        const std::vector<uint32_t>& frame = g_VideoDevice.LastFrame();
        // Guards the row-major indexing below, which assumes exactly kWidth * kHeight pixels.
        ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
        irr::video::IVideoDriver* driver = RendererDriver();
        // For example, ExpectFrameMatches("sprites") on the software driver reads
        // sprites_software.png.
        const std::string file = name + "_" + GetParam().name + ".png";
        // The path is rooted at GB_SOURCE_DIR rather than the working directory, so the update
        // mode writes into the source tree.
        const std::filesystem::path golden =
            std::filesystem::path(GB_SOURCE_DIR) / "tests/engine/video/golden" / file;
        // Wraps a 320x240 buffer as A8R8G8B8 and writes it. The const_cast is needed because
        // createImageFromData takes a non-const pointer.
        const auto save = [&](const std::string& path, const std::vector<uint32_t>& pixels) {
            irr::video::IImage* image = driver->createImageFromData(
                irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(kWidth, kHeight),
                const_cast<uint32_t*>(pixels.data()), false, false);
            driver->writeImageToFile(image, path.c_str());
            image->drop();
        };
        // Any value of GB_UPDATE_GOLDEN counts, even an empty one. The frame then replaces the
        // golden image and nothing is compared.
        if (std::getenv("GB_UPDATE_GOLDEN") != nullptr) {
            std::filesystem::create_directories(golden.parent_path());
            save(golden.string(), frame);
            return;
        }
        irr::video::IImage* expected = driver->createImageFromFile(golden.string().c_str());
        // FAIL returns from this method, so a missing golden image stops the comparison after the
        // frame is saved for inspection.
        if (expected == nullptr) {
            save("actual_" + file, frame);
            FAIL() << "no golden image " << golden << "; this frame is in actual_" << file;
        }
        // The diff image starts opaque black, and each pixel beyond the tolerance is painted
        // opaque red.
        std::vector<uint32_t> diff(frame.size(), 0xFF000000u);
        size_t mismatched = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t a = frame[static_cast<size_t>(y * kWidth + x)];
                const uint32_t b = expected->getPixel(x, y).color;
                int worst = 0;
                // The shifts 0, 8 and 16 compare blue, green and red, and alpha is skipped. For
                // example, 0xFF303040 against 0xFF30304A differs by 10 in blue, which is more than
                // 8, so the pixel counts.
                for (int shift = 0; shift < 24; shift += 8) {
                    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
                }
                if (worst > kChannelTolerance) {
                    ++mismatched;
                    diff[static_cast<size_t>(y * kWidth + x)] = 0xFFFF0000u;
                }
            }
        }
        // The golden image is released before any failure is reported, so it is never left held.
        expected->drop();
        // Files are saved only on failure, relative to the current directory.
        if (static_cast<double>(mismatched) > kAllowedMismatch * kWidth * kHeight) {
            save("actual_" + file, frame);
            save("diff_" + file, diff);
            // ADD_FAILURE lets the test go on, and its message names the working directory where
            // actual_ and diff_ were written.
            ADD_FAILURE() << mismatched << " pixels differ from " << golden << "; see actual_"
                          << file << " and diff_" << file << " in "
                          << std::filesystem::current_path();
        }
    }

    // Each test gets its own scratch directory for the pictures it writes, quads.bmp and
    // texels.tga.
    testsupport::ScratchDir dir{"golden"};
};

TEST_P(GoldenTest, SpritesWithTintOpacityRotationFlipsAndCrops) {
    // A picture with a quadrant pattern shows flips and rotation; magenta is keyed out.
    std::vector<uint32_t> pixels(32 * 32);
    // The quadrants are red at top left, green at bottom left, blue at top right and white at
    // bottom right. An 8x8 magenta square covers pixels 12 to 19 on both axes.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint32_t c = x < 16 ? (y < 16 ? 0xFFFF0000u : 0xFF00FF00u)
                                : (y < 16 ? 0xFF0000FFu : 0xFFFFFFFFu);
            if (x >= 12 && x < 20 && y >= 12 && y < 20)
                c = 0xFFFF00FFu;
            pixels[static_cast<size_t>(y * 32 + x)] = c;
        }
    }
    // BMP drops alpha, so any transparency in these sprites can only come from the magenta key.
    imagefiles::WriteBmp(dir.File("quads.bmp"), 32, 32, pixels);
    // Each node loads the file on its own and joins layer 0, the layer ExpectFrameMatches draws.
    CNode2D nodes[6];
    for (CNode2D& node : nodes) {
        ASSERT_TRUE(node.Load(dir.File("quads.bmp").c_str()));
        node.AddToLayers(0);
    }
    // Nodes 0 to 3 share row y=40 and nodes 4 and 5 sit lower. Node 0 is untouched, 1 is rotated
    // and scaled, 2 is tinted and flipped, 3 is translucent, 4 is cropped and anchored at its
    // top-left, and 5 combines uneven scaling, rotation and a vertical flip.
    nodes[0].x = 40;
    nodes[0].y = 40;
    nodes[1].x = 100;
    nodes[1].y = 40;
    nodes[1].angle = 30.0f;
    nodes[1].scaleX = nodes[1].scaleY = 1.5f;
    nodes[2].x = 170;
    nodes[2].y = 40;
    nodes[2].colour = 0xFFFFFF00u;  // yellow tint
    nodes[2].flipX = 1;
    nodes[3].x = 230;
    nodes[3].y = 40;
    nodes[3].opacity = 0.5f;
    nodes[4].x = 40;
    nodes[4].y = 120;
    nodes[4].cropLeft = 8;
    nodes[4].cropBottom = 8;
    nodes[4].anchorX = CNode2D::kAnchorLeft;
    nodes[4].anchorY = CNode2D::kAnchorTop;
    nodes[5].x = 160;
    nodes[5].y = 160;
    nodes[5].scaleX = 3.0f;
    nodes[5].scaleY = 2.0f;
    nodes[5].angle = -45.0f;
    nodes[5].flipY = 1;
    ExpectFrameMatches("sprites");
}

TEST_P(GoldenTest, TextWithShadowOutlineAndGradient) {
    // The two fonts are set from the same file, with different path strings and sizes.
    CText plain;
    plain.SetFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf::DejaVu Sans", 24);
    CText fancy;
    fancy.SetFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 28);
    // Shadow, outline and a vertical gradient are all switched on together in one text, so the
    // golden image covers how they combine.
    fancy.style = 1;
    fancy.shadow = true;
    fancy.shadowColour = 0xC0000000u;
    fancy.shadowX = 3;
    fancy.shadowY = 3;
    fancy.outline = true;
    fancy.outlineColour = 0xFF000080u;
    fancy.outlineX = fancy.outlineY = 2;
    fancy.gradient = true;
    fancy.gradientColour1 = 0xFFFFFF00u;
    fancy.gradientColour2 = 0xFFFF4000u;
    fancy.gradientDirection = CText::kVertical;
    CNode2D first;
    CNode2D second;
    // The format arguments 12 and 50 are printed through %d.%02d as 12.50. A null result means the
    // text was not drawn, and the test stops there.
    ASSERT_NE(plain.DrawToNode(&first, "Bank \xA3%d.%02d", 12, 50), nullptr);
    ASSERT_NE(fancy.DrawToNode(&second, "QUIZ TIME"), nullptr);
    // Both texts are placed at x=160, half of kWidth, and only join layer 0 after they have been
    // drawn.
    first.x = 160;
    first.y = 60;
    second.x = 160;
    second.y = 150;
    first.AddToLayers(0);
    second.AddToLayers(0);
    ExpectFrameMatches("text");
}

// A picture drawn at its own size, unturned, shows every texel on exactly one pixel: the pixels
// whose centres lie inside the quad (left and top edges included). Translucent copies blend the
// same texels over the background, and a picture with alpha keeps the background where it is
// transparent. A centred picture of odd size has its edges on half pixels, where a pixel centre
// falls exactly between two texels: the software renderer takes the first pixel whose centre is
// at or past the edge; OpenGL rounds such a boundary its own way, so there only whole-pixel
// edges are checked.
TEST_P(GoldenTest, PlainCopiesShowThePictureTexelForTexel) {
    // A worked edge for the first centred case: 100 - 31/2 = 84.5, whose pixel centre belongs to
    // column 84, and 80 - 17/2 = 71.5 gives row 71.
    constexpr int kW = 31;  // odd sides: a centred picture's edges fall on half pixels
    constexpr int kH = 17;
    // Each texel is coloured by its position: red is x*8 (at most 240), green is y*14 (at most
    // 224) and blue is 0x40. Every channel fits in a byte, and a one-pixel shift changes the
    // colour. For example, texel(2, 1) is 0xFF100E40.
    const auto texel = [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>(x * 8) << 16 |
               static_cast<uint32_t>(y * 14) << 8 | 0x40u;
    };
    std::vector<uint32_t> pixels(kW * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // The top-left corner is transparent.
            pixels[static_cast<size_t>(y * kW + x)] = x < 3 && y < 3 ? 0x00000000u : texel(x, y);
        }
    }
    // TGA keeps alpha, so the transparent corner reaches the renderer.
    imagefiles::WriteTga(dir.File("texels.tga"), kW, kH, pixels);
    // This must equal the clearColour that SetUp gives the device.
    const uint32_t background = 0xFF303040u;
    struct Case {
        float x, y;
        bool centred;  // else anchored by its top-left corner
        float opacity;
        int left, top;  // where texel (0, 0) lands
    };
    // The third case follows the same rule: 200 - 15.5 = 184.5 gives column 184, and 150 - 8.5 =
    // 141.5 gives row 141. The last case loses columns -10 to -1 and rows 240 to 246 off the
    // screen.
    const Case cases[] = {
        {100.0f, 80.0f, true, 1.0f, 84, 71},  // edges at 84.5 and 71.5
        {40.0f, 30.0f, false, 1.0f, 40, 30},
        {200.0f, 150.0f, true, 0.5f, 184, 141},
        {-10.0f, 230.0f, false, 1.0f, -10, 230},  // cut by the screen's edges
    };
    for (const Case& c : cases) {
        // Centred cases are skipped on OpenGL, which leaves only the whole-pixel cases there.
        if (c.centred && GetParam().kind == CVideoDevice::kKindOpenGL) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " opacity " << c.opacity);
        CNode2D node;
        ASSERT_TRUE(node.Load(dir.File("texels.tga").c_str()));
        node.x = c.x;
        node.y = c.y;
        node.anchorX = c.centred ? CNode2D::kAnchorCentre : CNode2D::kAnchorLeft;
        node.anchorY = c.centred ? CNode2D::kAnchorCentre : CNode2D::kAnchorTop;
        node.opacity = c.opacity;
        node.AddToLayers(0);
        g_VideoDevice.SetActiveLayer(0);
        g_VideoDevice.BeginFrame();
        g_VideoDevice.RequestScreenshot(nullptr);
        g_VideoDevice.EndFrame();
        // The node is taken off the layers before the next case draws, so each frame holds one
        // picture only.
        node.RemoveFromLayers(-1);
        const std::vector<uint32_t>& frame = g_VideoDevice.LastFrame();
        ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
        // Blending may round differently from the expected formula, so translucent cases allow 2
        // per channel. Opaque copies must match exactly.
        const int tolerance = c.opacity < 1.0f ? 2 : 0;
        int wrong = 0;
        // The scan reaches 2 pixels past each side of the expected rectangle to catch stray
        // pixels, and it is clipped to the screen.
        for (int y = c.top - 2; y < c.top + kH + 2; ++y) {
            for (int x = c.left - 2; x < c.left + kW + 2; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
                    continue;
                }
                const int tx = x - c.left;
                const int ty = y - c.top;
                uint32_t want = background;
                // The expected value is the blended texel inside the rectangle, except in the 3x3
                // transparent corner. Everywhere else it is the background.
                if (tx >= 0 && ty >= 0 && tx < kW && ty < kH && !(tx < 3 && ty < 3)) {
                    const uint32_t t = texel(tx, ty);
                    want = 0;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const double a = static_cast<double>((background >> shift) & 0xFF);
                        const double b = static_cast<double>((t >> shift) & 0xFF);
                        // The blend is a + (b - a) * opacity, rounded. At opacity 0.5 with tx=10,
                        // red is 48 + (80 - 48) * 0.5 + 0.5 = 64.5, which truncates to 64. At
                        // opacity 1 it gives b exactly. The expected alpha byte stays 0, and the
                        // check masks it out.
                        want |= static_cast<uint32_t>(a + (b - a) * c.opacity + 0.5) << shift;
                    }
                }
                const uint32_t got = frame[static_cast<size_t>(y * kWidth + x)];
                for (int shift = 0; shift < 24; shift += 8) {
                    if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                 static_cast<int>((want >> shift) & 0xFF)) > tolerance) {
                        // Only the first three wrong pixels of a case are reported. The break
                        // makes a pixel count once however many of its channels differ.
                        if (++wrong <= 3) {
                            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                          << (got & 0xFFFFFFu) << ", not " << (want & 0xFFFFFFu);
                        }
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The parameter's name becomes the test name suffix, matching the golden file suffix.
INSTANTIATE_TEST_SUITE_P(Drivers, GoldenTest,
                         ::testing::Values(Driver{"opengl", CVideoDevice::kKindOpenGL},
                                           Driver{"software", CVideoDevice::kKindSoftware}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Runs the gbview program as a child process through testsupport::RunCommand and judges it only by
 * exit status, output text and the files it writes. Usage errors must exit 2 with a single line,
 * while assets that cannot be shown exit 1 with a reason. Most runs unset DISPLAY and pick the
 * headless driver, so they need no window system. The OpenGL test runs only when a test display
 * exists, and it reads the centre pixel back from a BMP screenshot. The other tests cover the
 * manifest check and the playing of sounds and videos.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../../engine/video/ImageFiles.h"
#include "support/TestSupport.h"

namespace {

// Every test joins this path into a shell command line, so the whole command goes through the
// shell.
std::string Gbview() {
    return testsupport::ProgramPath("gbview");
}

TEST(Gbview, HelpAndBadArguments) {
    struct Case {
        const char* arguments;
        int status;
        const char* output;
    };
    // Cases with status 2 add 2>&1 so that the error message reaches the captured output.
    // "--driver headless --frames 3" is valid as far as it goes but still fails, because no asset
    // is named.
    const Case cases[] = {
        {"--help", 0, "usage: gbview"},
        {"--driver directx x.png 2>&1", 2, "unknown driver"},
        {"--frobnicate 2>&1", 2, "unknown option --frobnicate (see --help)\n"},
        {"2>&1", 2, "name an ASSET to show"},
        {"--driver headless --frames 3 2>&1", 2, "name an ASSET to show"},
        {"--frames 2>&1", 2, "needs a value"},
        {"--frames -1 x.png 2>&1", 2, "--frames takes a whole number from 1"},
        {"--frames abc x.png 2>&1", 2, "--frames takes a whole number from 1"},
        {"--frames 0 x.png 2>&1", 2, "--frames takes a whole number from 1"},
        {"--screenshot /no/such/folder/shot.png x.png 2>&1", 2, "no such folder /no/such/folder"},
        {"--screenshot /tmp x.png 2>&1", 2, "must end .png, .jpg, .jpeg, .bmp"},
        {"--screenshot shot x.png 2>&1", 2, "must end .png, .jpg, .jpeg, .bmp"},
        {"--screenshot /dev/null.png/x.png x.png 2>&1", 2, "no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        const int status = testsupport::RunCommand(Gbview() + " " + c.arguments, &output);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
        if (c.status == 2) {
            // Status 2 must print exactly one line: the first newline has to be the final
            // character of the output.
            EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
        }
    }
}

TEST(Gbview, HeadlessScreenshotShowsTheAssetCentred) {
    testsupport::ScratchDir dir("gbview");
    // A 40x20 solid picture, in the colour that the OpenGL test later expects to read back as pure
    // red.
    imagefiles::WriteTga(dir.File("red.tga"), 40, 20, imagefiles::Solid(40, 20, 0xFFFF0000u));
    std::string output;
    // Removing DISPLAY from the environment shows that the headless driver needs no window system.
    const std::string command = "env -u DISPLAY " + Gbview() + " --driver headless --screenshot " +
                                dir.File("shot.png") + " " + dir.File("red.tga");
    ASSERT_EQ(testsupport::RunCommand(command, &output), 0) << output;
    EXPECT_NE(output.find("red.tga: 40x20"), std::string::npos) << output;
    ASSERT_TRUE(std::filesystem::exists(dir.File("shot.png")));
    // A size over 100 bytes is only a rough sign that a real image was written and not an empty
    // file.
    EXPECT_GT(std::filesystem::file_size(dir.File("shot.png")), 100u);

    // One asset that cannot be shown: no picture of the others passes for the set, and a shot
    // already there stays as it was.
    const auto before = std::filesystem::last_write_time(dir.File("shot.png"));
    // The loop covers two targets. For a shot that already exists, the check below confirms its
    // modification time is unchanged. For a new path, the check confirms no file appears. In both
    // cases the run exits 1 and names the target.
    for (const std::string& shot : {dir.File("shot.png"), dir.File("other.png")}) {
        const std::string partly = "env -u DISPLAY " + Gbview() +
                                   " --driver headless --screenshot " + shot + " " +
                                   dir.File("red.tga") + " " + dir.File("absent.png") + " 2>&1";
        EXPECT_EQ(testsupport::RunCommand(partly, &output), 1) << output;
        EXPECT_NE(output.find("no screenshot written to " + shot), std::string::npos) << output;
    }
    EXPECT_EQ(std::filesystem::last_write_time(dir.File("shot.png")), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.png")));

    // A single missing asset, with no screenshot asked for, still fails with status 1.
    const std::string missing =
        "env -u DISPLAY " + Gbview() + " --driver headless " + dir.File("absent.png") + " 2>&1";
    EXPECT_EQ(testsupport::RunCommand(missing, &output), 1);
    EXPECT_NE(output.find("cannot show"), std::string::npos) << output;

    // "cannot show" says why.
    testsupport::WriteText(dir.File("notes.qqq"), "not an asset");
    testsupport::WriteText(dir.File("member.txt"), "x");
    // Builds an archive that holds only member.txt, so "pack.dpk::b.png" names an archive that
    // exists but a member that does not.
    ASSERT_EQ(testsupport::RunCommand(testsupport::ProgramPath("dpkpack") + " create " +
                                      dir.File("pack.dpk") + " -C " + dir.Path().string() +
                                      " member.txt"),
              0);
    const std::string folderPng = dir.File("folder.png");
    // A directory whose name ends in .png shows that the extension alone does not make something
    // loadable.
    std::filesystem::create_directory(folderPng);
    struct Case {
        std::string asset;
        const char* why;
    };
    for (const Case& c :
         {Case{dir.File("absent.png"), "no such file"},
          Case{dir.File("none.dpk") + "::a.png", "no such archive"},
          Case{dir.File("pack.dpk") + "::b.png", "no such member b.png"},
          Case{dir.File("notes.qqq"), "unsupported kind"}, Case{folderPng, "is a directory"}}) {
        const std::string command =
            "env -u DISPLAY " + Gbview() + " --driver headless '" + c.asset + "' 2>&1";
        EXPECT_EQ(testsupport::RunCommand(command, &output), 1) << c.asset;
        EXPECT_NE(output.find("cannot show " + c.asset + ": " + c.why), std::string::npos)
            << output;
    }
}

TEST(Gbview, OpenGLScreenshotIsNotBlack) {
    // The test is skipped when TestDisplay returns an empty string.
    const std::string display = testsupport::TestDisplay();
    if (display.empty()) {
        GTEST_SKIP() << "no test display";
    }
    testsupport::ScratchDir dir("gbview-gl");
    imagefiles::WriteTga(dir.File("red.tga"), 40, 20, imagefiles::Solid(40, 20, 0xFFFF0000u));
    std::string output;
    // BMP keeps the pixels exact, so the centre pixel can be read back from the file. Mesa's
    // OpenGL driver keeps some memory to the end of the process: no leak check here.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 DISPLAY=" + display + " " + Gbview() +
                                " --driver opengl --frames 2 --screenshot " + dir.File("shot.bmp") +
                                " " + dir.File("red.tga");
    ASSERT_EQ(testsupport::RunCommand(command, &output), 0) << output;
    const std::vector<uint8_t> bmp = testsupport::ReadBytes(dir.File("shot.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    // Bytes 10 to 13 of a BMP header hold the little-endian offset of the pixel data. The top byte
    // is cast before the shift by 24 so the shift is done on an unsigned value.
    const uint32_t offset =
        bmp[10] | bmp[11] << 8 | bmp[12] << 16 | static_cast<uint32_t>(bmp[13]) << 24;
    // Byte 28 holds the bits per pixel, for example 24 gives 3 bytes per pixel.
    const int bits = bmp[28];
    const int bytesPerPixel = bits / 8;
    // BMP rows are padded to a multiple of 4 bytes, and the width is taken as 800. At 24 bits a
    // row is 2400 bytes, already a multiple of 4. At 32 bits it is 3200.
    const size_t rowBytes = (static_cast<size_t>(800 * bytesPerPixel) + 3) & ~size_t{3};
    // Rows are stored bottom-up; the centre (400, 300) is row 299 from the bottom.
    const size_t at = offset + rowBytes * 299 + static_cast<size_t>(400 * bytesPerPixel);
    // Makes sure the three colour bytes lie inside the file before they are read.
    ASSERT_LT(at + 2, bmp.size());
    // BMP stores each pixel as blue, green, red, so byte +2 is red.
    EXPECT_EQ(bmp[at + 2], 0xFF);  // red
    EXPECT_EQ(bmp[at + 1], 0x00);
    EXPECT_EQ(bmp[at + 0], 0x00);
}

}  // namespace

namespace {

// A manifest with one good entry of each checkable kind and two broken ones: the check names
// exactly the broken ones and fails.
TEST(Gbview, CheckNamesEveryAssetThatFailsToLoad) {
    testsupport::ScratchDir dir("gbviewcheck");
    imagefiles::WriteTga(dir.File("ok.tga"), 8, 4, imagefiles::Solid(8, 4, 0xFF00FF00u));
    // The font is copied from a fixed system path, so this test needs the DejaVu fonts to be
    // installed.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.File("face.ttf"));
    testsupport::WriteText(dir.File("broken.png"), "not a picture");
    // Each manifest line is "path<TAB>kind". A font entry adds "::family" to the file name.
    testsupport::WriteText(dir.File("manifest.txt"),
                           "ok.tga\timage\n"
                           "face.ttf::DejaVu Sans\tfont\n"
                           "broken.png\timage\n"
                           "missing.ttf::Nothing\tfont\n");
    std::string output;
    // The test changes into the scratch directory so the relative paths in the manifest resolve
    // there.
    const std::string command = "cd " + dir.Path().string() + " && env -u DISPLAY " + Gbview() +
                                " --check manifest.txt --verbose 2>&1";
    // The exit status is 1 because two of the four entries fail, even though the other two pass.
    EXPECT_EQ(testsupport::RunCommand(command, &output), 1) << output;
    // "ok" is padded to the six-character width of "FAILED", which keeps the columns aligned.
    EXPECT_NE(output.find("ok     image ok.tga (8x4)"), std::string::npos) << output;
    EXPECT_NE(output.find("ok     font face.ttf::DejaVu Sans"), std::string::npos) << output;
    EXPECT_NE(output.find("FAILED image broken.png"), std::string::npos) << output;
    EXPECT_NE(output.find("FAILED font missing.ttf::Nothing"), std::string::npos) << output;
    EXPECT_NE(output.find("4 assets checked, 2 failed"), std::string::npos) << output;
}

}  // namespace

namespace {

TEST(Gbview, PlaysSoundsAndVideos) {
    testsupport::ScratchDir dir("gbviewmedia");
    const std::string wav = dir.File("tone.wav");
    const std::string video = dir.File("clip.m2v");
    // sox makes a 0.2 s, 440 Hz, 16-bit mono tone at 22050 Hz. ffmpeg makes a 0.5 s, 64x48, 24 fps
    // solid-blue MPEG-2 stream. If either command fails, the test is skipped.
    if (testsupport::RunCommand("sox -n -r 22050 -b 16 -c 1 " + wav + " synth 0.2 sine 440") != 0 ||
        testsupport::RunCommand(
            "ffmpeg -nostdin -loglevel error -f lavfi -i "
            "color=c=blue:s=64x48:r=24:d=0.5 -c:v mpeg2video -f mpeg2video -y " +
            video) != 0) {
        GTEST_SKIP() << "sox and ffmpeg make the fixtures";
    }
    std::string output;
    // --frames 5 bounds how long the headless run lasts.
    const std::string command = "env -u DISPLAY " + Gbview() + " --driver headless --frames 5 " +
                                wav + " " + video + " 2>&1";
    ASSERT_EQ(testsupport::RunCommand(command, &output), 0) << output;
    EXPECT_NE(output.find("tone.wav: WAV sound"), std::string::npos) << output;
    EXPECT_NE(output.find("clip.m2v: video 64x48"), std::string::npos) << output;
}

}  // namespace

// Damaged and hostile media through the game's loaders on the headless video device: every file
// of tests/fixtures/hostile-media either loads correctly or fails with a clear error naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Text.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/audio/WavFile.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "support/TestSupport.h"

using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

namespace {

// Fixtures are found through the GB_SOURCE_DIR macro in the source tree, whatever the working
// directory is.
const std::filesystem::path kFixtures =
    std::filesystem::path(GB_SOURCE_DIR) / "tests" / "fixtures" / "hostile-media";

enum class Kind { Picture, Font, Model, Sound, Video };

class HostileMediaTest : public ::testing::Test {
protected:
    // Every fixture is copied into the scratch folder, which cwd has already made the working
    // directory, so loaders open the files by bare name and write their report under that folder.
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
            std::filesystem::copy_file(entry.path(), dir.Path() / entry.path().filename());
        }
        // The clock runs on virtual time during each test and is switched back in TearDown.
        EngineClock::UseVirtualTime();
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        // The loopback device may fail to open; the sound cases are then skipped instead of
        // failing.
        audioOpen = audio.CreateLoopback(2);
    }
    void TearDown() override {
        audio.Close();
        g_VideoDevice.Close();
        EngineClock::UseRealTime();
    }

    // Loads `file` as the game would; true when it loaded.
    bool Load(Kind kind, const std::string& file) {
        switch (kind) {
            case Kind::Picture: {
                CNode2D node;
                // A picture only counts as loaded when it also has a width above zero.
                return node.Load(file.c_str()) && node.imageWidth > 0;
            }
            case Kind::Font: {
                CText text;
                CNode2D node;
                text.SetFont(file.c_str(), 32);
                // The text is split into two literals because a hex escape takes every hex digit
                // after it; joined, the "1" would become part of the escape. The byte above 0x7F
                // checks characters outside ASCII.
                return text.DrawToNode(&node, "%s",
                                       "Gravebeat \xA3"
                                       "1.50") != nullptr;
            }
            case Kind::Model: {
                CNode3D model;
                return model.LoadModel(file.c_str(), nullptr, nullptr);
            }
            case Kind::Sound: {
                CSound sound(audio);
                return sound.Load(file.c_str());
            }
            case Kind::Video: {
                CVideoPlayer player(audio);
                if (!player.Open(file.c_str(), false)) {
                    return false;
                }
                // A video counts as loaded once it opens; up to 30 updates then decode frames,
                // stopping early when it ends.
                for (int i = 0; i < 30 && !player.ended; ++i) {
                    player.Update();
                }
                return true;
            }
        }
        return false;
    }

    // The report lives under the scratch folder and may not exist before the first failure; a
    // missing file reads as empty.
    std::string ErrorLog() const {
        const auto path = dir.Path() / "output" / "error.txt";
        return std::filesystem::exists(path) ? ReadText(path.string()) : "";
    }

    ScratchDir dir{"hostile_media"};
    // Members are built in declaration order, so dir exists before cwd moves into it, and cwd is
    // restored before dir is destroyed.
    WorkingDirectory cwd{dir.Path()};
    CAudio audio;
    bool audioOpen = false;
};

TEST_F(HostileMediaTest, EveryFileLoadsOrFailsWithAClearError) {
    // Frames nested 100,000 deep overflowed the model loader's stack.
    std::string nested = "xof 0303txt 0032\n";
    // 100,000 opening frames are followed by as many closing braces; the expected report says
    // nesting beyond 32 is refused.
    for (int i = 0; i < 100000; ++i) {
        nested += "Frame f {\n";
    }
    nested += std::string(100000, '}') + "\n";
    testsupport::WriteText((dir.Path() / "x-6.x").string(), nested);
    // A texture name and a frame name of 300 kB: the loader's time grows with the square of a
    // name's length (seconds, and gigabytes under the sanitizers).
    const std::string longName(300000, 'a');
    testsupport::WriteText((dir.Path() / "x-8.x").string(),
                           "xof 0303txt 0032\nMesh m {\n3;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n"
                           "0.0;1.0;0.0;;\n1;\n3;0,1,2;;\nMeshMaterialList {\n1;\n1;\n0;;\n"
                           "Material {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n"
                           "TextureFilename {\n\"" +
                               longName + "\";\n}\n}\n}\n}\n");
    testsupport::WriteText((dir.Path() / "x-9.x").string(),
                           "xof 0303txt 0032\nFrame " + longName + " {\n}\n");

    struct Case {
        const char* file;
        Kind kind;
        bool loads;
        const char* error;  // part of the report expected; empty: none
    };
    const Case cases[] = {
        {"m2v-1.m2v", Kind::Video, false, ""},
        {"tid-1.tid>>BatSplat.tga", Kind::Picture, false,
         "rectangle -2147483648,0,100,100 is not inside the 64x64 page"},
        {"page.tga", Kind::Picture, true, ""},
        {"ttf-1.ttf", Kind::Font, false, "larger than the largest texture"},
        {"tga-1.tga", Kind::Picture, false,
         "\"tga-1.tga\": the TGA run-length packets add up to more than the picture"},
        {"tga-2.tga", Kind::Picture, false, "\"tga-2.tga\": the picture is 32768x32768"},
        {"png-1.png", Kind::Picture, false, "\"png-1.png\": the PNG picture of 65536x16385"},
        {"jpg-3.jpg", Kind::Picture, true, ""},
        {"jpg-4.jpg", Kind::Picture, false, "\"jpg-4.jpg\": the picture is 21846x256"},
        {"jpg-5.jpg", Kind::Picture, false, "\"jpg-5.jpg\": the JPEG file is damaged: Bogus"},
        {"x-2.x", Kind::Model, false, "\"x-2.x\": face index 99999 with only 3 vertices"},
        {"x-3.x", Kind::Model, false, "\"x-3.x\": material index 5"},
        {"x-6.x", Kind::Model, false, "\"x-6.x\": frames nested more than 32 deep"},
        {"x-7.x", Kind::Model, false, "\"x-7.x\": a count of 2147483647 vertices"},
        {"x-8.x", Kind::Model, false,
         "\"x-8.x\": a quoted string in a texture name longer than 1024 bytes"},
        {"x-9.x", Kind::Model, false, "\"x-9.x\": a name longer than 1024 bytes"},
        {"wav-1.wav", Kind::Sound, true, ""},
        {"wav-2.wav", Kind::Sound, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.kind == Kind::Sound && !audioOpen) {
            continue;
        }
        // Only text added during this load is compared: the earlier report is cut off by its
        // length.
        const std::string before = ErrorLog();
        EXPECT_EQ(Load(c.kind, c.file), c.loads);
        const std::string reported = ErrorLog().substr(before.size());
        // An empty expected error means the load must add nothing to the report.
        if (c.error[0] != '\0') {
            EXPECT_NE(reported.find(c.error), std::string::npos) << reported;
        } else {
            EXPECT_EQ(reported, "");
        }
    }
}

TEST_F(HostileMediaTest, WavDataIsTheRealDataChunk) {
    // wav-1's LIST chunk (odd size, written without its pad byte) holds "my data" followed by a
    // huge number: the data chunk proper starts at 71.
    struct Case {
        const char* file;
        size_t offset;
    };
    // dataOffset points past the data chunk's 8-byte header. For wav-1 that is 71 + 8 = 79. For
    // wav-2 it is 36 bytes, then a 312-byte chunk with its 8-byte header, then the data header: 36
    // + 8 + 312 + 8 = 364.
    for (const Case& c : {Case{"wav-1.wav", 71 + 8}, Case{"wav-2.wav", 36 + 8 + 312 + 8}}) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = ReadBytes(c.file);
        SWaveData wave;
        ASSERT_TRUE(ParseWav(bytes, wave));
        EXPECT_EQ(wave.dataOffset, c.offset);
        // The data must hold whole sample blocks and end exactly at the file's end.
        EXPECT_EQ(wave.dataSize % wave.format.blockAlign, 0u);
        EXPECT_EQ(wave.dataOffset + wave.dataSize, bytes.size());
    }
}

TEST_F(HostileMediaTest, JpegWithoutItsEndMarkerShowsItsPicture) {
    CNode2D node;
    // Without its end marker, jpg-3 still loads at its full 256x256.
    ASSERT_TRUE(node.Load("jpg-3.jpg"));
    EXPECT_EQ(node.imageWidth, 256);
    EXPECT_EQ(node.imageHeight, 256);
}

}  // namespace

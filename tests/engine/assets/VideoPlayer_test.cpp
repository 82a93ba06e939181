// Video decoding on fixtures made with ffmpeg at test time: the real picture size, frame order,
// looping, the last frames of a stream without an end code, pacing by the engine clock, and the
// AVI sound track heard through the loopback sound output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/VideoDecoders.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/EngineClock.h"
#include "support/TestSupport.h"

using testsupport::RunCommand;
using testsupport::ScratchDir;

namespace {

// The fixtures run 0.4 s at 25 frames per second (the d= and r= options of MakeVideo), so 0.4 × 25
// = 10 frames.
constexpr int kFrames = 10;

// Frames whose brightness rises with their number (frame n has luma about 16 + 20 n).
std::string MakeVideo(const ScratchDir& dir, const std::string& name, const std::string& codec) {
    const std::string path = dir.File(name);
    // The codec options are spliced between the lavfi source and the output path. The geq filter
    // makes every frame a flat gray whose luma rises by 20 per frame, so frame 9 has luma 16 + 9 ×
    // 20 = 196.
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -f lavfi -i "
        "\"color=c=black:s=70x50:r=25:d=0.4,format=yuv420p,geq=lum='16+N*20':cb=128:cr=128\" " +
        codec + " -y " + path;
    // An empty path tells the caller that ffmpeg failed, so the fixture can skip or fail instead
    // of opening a missing file.
    return RunCommand(cmd) == 0 ? path : "";
}

// Reads pixel (x 35, y 25) with a row stride of width × 4 bytes. Byte 1 of a blue-green-red-alpha
// pixel is green; because the frames are gray, green follows luma. For width 70 the offset is (25
// × 70 + 35) × 4 + 1 = 7141. Returns -1 when the player has no frame.
int Brightness(const CVideoPlayer& player) {
    const uint8_t* p = player.GetFramePixels();
    return p != nullptr ? p[(25 * player.width + 35) * 4 + 1] : -1;  // green of a middle pixel
}

class MpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A group of 5 pictures with up to 2 B-frames makes decode order differ from display
        // order, so the rising brightness checked later proves the player reorders pictures.
        es = MakeVideo(dir, "clip.m2v", "-c:v mpeg2video -q:v 2 -g 5 -bf 2 -f mpeg2video");
        if (es.empty()) {
            // Skipping in SetUp skips the test body as well, so a machine without ffmpeg reports
            // skipped tests rather than failures.
            GTEST_SKIP() << "ffmpeg is needed to make the fixtures";
        }
    }
    ScratchDir dir{"mpeg"};
    std::string es;
};

// Steps a non-looping player to its end and returns the brightness of every frame seen.
std::vector<int> StepToEnd(CVideoPlayer& player) {
    // The first entry is the frame that Open already shows. After that, only an Update that
    // returns true adds a frame. The 100-step cap ends the loop if ended is never set. For 10
    // frames this gives 1 + 9 entries.
    std::vector<int> seen = {Brightness(player)};
    for (int i = 0; i < 100 && !player.ended; ++i) {
        if (player.Update()) {
            seen.push_back(Brightness(player));
        }
    }
    return seen;
}

TEST_F(MpegTest, RealSizeOpaqueFramesInOrder) {
    // The second Open argument selects reading from the file or from memory, and both paths must
    // give the same frames.
    for (bool memory : {false, true}) {
        CVideoPlayer player;
        ASSERT_TRUE(player.Open(es.c_str(), memory)) << memory;
        // MPEG-2 codes whole 16-pixel macroblocks, so 70 is coded as 80 wide. The pitch of 280 is
        // 70 × 4 bytes, with no padding column.
        EXPECT_EQ(player.width, 70) << "the picture size, not the decoder's padded 80";
        EXPECT_EQ(player.height, 50);
        EXPECT_EQ(player.GetFramePitch(), 280);
        EXPECT_EQ(player.GetFramePixels()[3], 0xFF) << "alpha is opaque";
        const auto seen = StepToEnd(player);
        ASSERT_EQ(seen.size(), static_cast<size_t>(kFrames)) << memory;
        for (size_t i = 1; i < seen.size(); ++i) {
            // Each frame must be brighter than the one before, which holds only if the B-frames
            // are shown in display order.
            EXPECT_GT(seen[i], seen[i - 1]) << "frame " << i;
        }
        EXPECT_TRUE(player.ended);
    }
}

TEST_F(MpegTest, LastFramesArriveWithAndWithoutAnEndCode) {
    auto bytes = testsupport::ReadBytes(es);
    const std::vector<uint8_t> endCode = {0, 0, 1, 0xB7};
    // ffmpeg may or may not end the stream with the end code. Whichever it did, one copy is made
    // with it and one without, so both cases are always covered.
    const bool hasEnd =
        bytes.size() >= 4 && std::equal(endCode.begin(), endCode.end(), bytes.end() - 4);
    auto without = bytes, with = bytes;
    if (hasEnd) {
        without.resize(without.size() - 4);
    } else {
        with.insert(with.end(), endCode.begin(), endCode.end());
    }
    for (const auto& [name, data] :
         {std::pair{"without.m2v", without}, std::pair{"with.m2v", with}}) {
        const std::string path = dir.File(name);
        testsupport::WriteBytes(path, data);
        CVideoPlayer player;
        ASSERT_TRUE(player.Open(path.c_str(), false)) << name;
        // Without the end code, the pictures held back for reordering must still come out when the
        // data runs out, so all 10 frames are expected.
        EXPECT_EQ(StepToEnd(player).size(), static_cast<size_t>(kFrames)) << name;
    }
}

TEST_F(MpegTest, PixelsAreBlueGreenRedAlpha) {
    const std::string red = dir.File("red.m2v");
    ASSERT_EQ(
        RunCommand("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=red:s=64x48:r=25:d=0.2 "
                   "-c:v mpeg2video -q:v 2 -f mpeg2video -y " +
                   red),
        0);
    CVideoPlayer player;
    ASSERT_TRUE(player.Open(red.c_str(), true));
    // Middle pixel of the 64 × 48 frame, at byte (24 × 64 + 32) × 4. Red must land in byte 2 and
    // blue in byte 0. The loose bounds allow for YUV rounding.
    const uint8_t* p = player.GetFramePixels() + (24 * 64 + 32) * 4;
    EXPECT_LT(p[0], 40);
    EXPECT_LT(p[1], 40);
    EXPECT_GT(p[2], 210);
    EXPECT_EQ(p[3], 255);
}

TEST_F(MpegTest, LoopRestartsAtTheFirstFrame) {
    CVideoPlayer player;
    ASSERT_TRUE(player.Open(es.c_str(), true));
    player.loop = true;
    const int first = Brightness(player);
    // Open showed frame 0, and 9 more updates reach frame 9, whose luma of 196 is 180 above frame
    // 0.
    for (int i = 1; i < kFrames; ++i) {
        ASSERT_TRUE(player.Update());
    }
    EXPECT_GT(Brightness(player), first + 100);
    // The tenth update wraps to frame 0. frameCounter reads 1 rather than 10, so the count starts
    // again with the loop.
    ASSERT_TRUE(player.Update());
    EXPECT_NEAR(Brightness(player), first, 4);
    EXPECT_EQ(player.frameCounter, 1);
    EXPECT_FALSE(player.ended);
}

TEST_F(MpegTest, ProgramStreamPlaysLikeTheBareStream) {
    // The same pictures wrapped in an MPEG program stream (-f mpeg) must give the same size and
    // frame count once the packets are unwrapped.
    const std::string ps = MakeVideo(dir, "clip.mpg", "-c:v mpeg2video -q:v 2 -f mpeg");
    ASSERT_FALSE(ps.empty());
    CVideoPlayer player;
    ASSERT_TRUE(player.Open(ps.c_str(), false));
    EXPECT_EQ(player.width, 70);
    EXPECT_EQ(StepToEnd(player).size(), static_cast<size_t>(kFrames));
}

TEST_F(MpegTest, PacedByTheDisplayRateAndDropsFramesWhenBehind) {
    // Virtual time moves only through AdvanceSeconds, so frame pacing is exact. The last line goes
    // back to real time for the tests that follow.
    EngineClock::UseVirtualTime();
    CVideoPlayer player;
    player.SetDisplayRate(25);
    ASSERT_TRUE(player.Open(es.c_str(), true));
    player.Play();
    EXPECT_EQ(player.frameCounter, 0);
    for (int i = 1; i <= 3; ++i) {
        // At a display rate of 25, one period is 0.04 s.
        EngineClock::AdvanceSeconds(0.04);
        ASSERT_TRUE(player.Update());
        EXPECT_EQ(player.frameCounter, i) << "one frame per display period";
    }
    // Three periods late: decoded pictures are dropped until one is on time.
    EngineClock::AdvanceSeconds(0.12);
    // One Update after being three periods behind moves the counter from 3 to 5, so frame 4 is
    // passed over rather than shown late.
    ASSERT_TRUE(player.Update());
    EXPECT_EQ(player.frameCounter, 5);
    EngineClock::UseRealTime();
}

TEST(VideoPlayer, RefusesUnknownEndingsAndMissingFiles) {
    CVideoPlayer player;
    // Failures cover a null path, an unknown ending, and missing files for each decoder and each
    // read mode. After them the player holds no frame and reports a pitch of 0.
    EXPECT_FALSE(player.Open(nullptr, false));
    EXPECT_FALSE(player.Open("clip.mov", true));
    EXPECT_FALSE(player.Open("missing.m2v", false));
    EXPECT_FALSE(player.Open("missing.m2v", true));
    EXPECT_FALSE(player.Open("missing.avi", false));
    EXPECT_EQ(player.GetFramePixels(), nullptr);
    EXPECT_EQ(player.GetFramePitch(), 0);
    // Garbage with a video name opens nothing.
    ScratchDir dir("garbage");
    const std::string junk = dir.File("junk.m2v");
    // 20000 identical bytes under an .m2v name must fail in the decoder, not only in the check of
    // the ending.
    testsupport::WriteText(junk, std::string(20000, '\x5a'));
    EXPECT_FALSE(player.Open(junk.c_str(), true));
}

// Streams that end before their first picture, or break off inside a packet, open nothing; the
// decoder's empty frame is never copied.
TEST(VideoPlayer, StreamsWithoutAPictureOpenNothing) {
    ScratchDir dir("no_picture");
    const std::vector<uint8_t> sequenceOnly = {0,    0,    1,    0xB3, 0x04, 0x60,
                                               0x30, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
    // An 800x600 sequence with its extension and a group, but no picture.
    std::vector<uint8_t> groupOnly(100, 'z');
    groupOnly.insert(groupOnly.end(), {0,    0, 1, 0xB3, 0x32, 0x02, 0x58, 0x22, 0xFF, 0xFF, 0xE0,
                                       0x18, 0, 0, 1,    0xB5, 0x14, 0x6A, 0,    1,    0,    0,
                                       0,    0, 1, 0xB8, 0,    8,    0,    0x40, 0,    0});
    const std::vector<uint8_t> cutInPacket = {0, 0, 1,    0xBA, 0x44, 0, 4,    0, 4, 1,   0,
                                              0, 3, 0xF8, 0,    0,    1, 0xE0, 0, 9, 0x80};
    // Each stream is tried from the file and from memory. A failed Open must leave GetFramePixels
    // null, so no half-made frame is ever exposed.
    for (const auto& [name, bytes] :
         {std::pair{"sequence.m2v", sequenceOnly}, std::pair{"cut.mpg", cutInPacket}}) {
        SCOPED_TRACE(name);
        testsupport::WriteBytes(dir.File(name), bytes);
        for (bool memory : {false, true}) {
            CVideoPlayer player;
            EXPECT_FALSE(player.Open(dir.File(name).c_str(), memory)) << memory;
            EXPECT_EQ(player.GetFramePixels(), nullptr);
        }
    }
}

TEST_F(MpegTest, PictureSizeChangeIsFollowed) {
    const std::string small =
        MakeVideo(dir, "small.m2v", "-s 40x30 -c:v mpeg2video -q:v 2 -g 5 -bf 2 -f mpeg2video");
    ASSERT_FALSE(small.empty());
    // The small clip, the large one, then the small one again, in one stream.
    auto bytes = testsupport::ReadBytes(small);
    const auto large = testsupport::ReadBytes(es);
    bytes.insert(bytes.end(), large.begin(), large.end());
    const auto again = testsupport::ReadBytes(small);
    bytes.insert(bytes.end(), again.begin(), again.end());
    const std::string joined = dir.File("joined.m2v");
    testsupport::WriteBytes(joined, bytes);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory);
        CVideoPlayer player;
        ASSERT_TRUE(player.Open(joined.c_str(), memory));
        std::vector<std::pair<int, int>> sizes = {{player.width, player.height}};
        for (int i = 0; i < 200 && !player.ended; ++i) {
            if (player.Update()) {
                // The pitch must follow the new width at once: 160 bytes at 40 wide and 280 at 70.
                ASSERT_EQ(player.GetFramePitch(), player.width * 4);
                // Every pixel of the frame is readable at the size the player reports.
                const uint8_t* pixels = player.GetFramePixels();
                // The last byte is the alpha of the last pixel: 40 × 30 × 4 − 1 = 4799 for the
                // small size and 70 × 50 × 4 − 1 = 13999 for the large one. Reading it shows the
                // buffer is big enough for the size the player reports.
                const size_t last = static_cast<size_t>(player.width * player.height * 4 - 1);
                EXPECT_EQ(pixels[last], 0xFF) << "alpha of the last pixel";
                // A size is recorded only when it changes, so the three sizes mean exactly two
                // changes.
                if (sizes.back() != std::pair{player.width, player.height}) {
                    sizes.emplace_back(player.width, player.height);
                }
            }
        }
        EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{40, 30}, {70, 50}, {40, 30}}));
    }
}

TEST(ProgramStream, PacketsAreUnwrapped) {
    // One MPEG-2 pack header, a padding packet and two video packets with headers.
    const std::vector<uint8_t> ps = {
        0, 0, 1, 0xBA, 0x44, 0, 4,    0,    4, 1,    0,   0,   3, 0xF8,  // pack header, no stuffing
        0, 0, 1, 0xBE, 0,    2, 0xFF, 0xFF,                              // padding stream
        0, 0, 1, 0xE0, 0,    6, 0x80, 0,    0, 'a',  'b', 'c',           // video, empty header
        0, 0, 1, 0xE0, 0,    5, 0x81, 0,    1, 0x99, 'd',                // video, one header byte
        0, 0, 1, 0xB9};
    // Only the video payloads remain. The pack header, the padding packet and the optional bytes
    // of each packet header are all dropped, leaving the payloads in stream order.
    EXPECT_EQ(ExtractVideoElementaryStream(ps), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

class AviTest : public ::testing::Test {
protected:
    std::string MakeAvi(const std::string& name, const std::string& audioCodec,
                        const std::string& seconds = "0.8") {
        const std::string path = dir.File(name);
        const std::string cmd =
            "ffmpeg -nostdin -loglevel error "
            "-f lavfi -i \"color=c=black:s=64x48:r=25:d=" +
            seconds +
            ",format=yuv420p,"
            "geq=lum='16+N*10':cb=128:cr=128\" "
            "-f lavfi -i sine=frequency=440:duration=" +
            seconds +
            ":sample_rate=44100 "
            "-c:v mjpeg -q:v 3 -c:a " +
            audioCodec + " -shortest -y " + path;
        return RunCommand(cmd) == 0 ? path : "";
    }
    ScratchDir dir{"avi"};
};

// Counts the rising crossings of the left channel (the even indices), using a ±1000 band so that
// noise near zero is not counted. first and last are sample frame indices, so (crossings − 1)
// periods span last − first frames. For example, 44 crossings of a 440 Hz tone span about 4310
// frames, and 43 × 44100 / 4310 ≈ 440. Fewer than two crossings give 0.
double Frequency(const std::vector<int16_t>& stereo, int rate) {
    int crossings = 0;
    bool low = false;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        if (stereo[i] < -1000) {
            low = true;
        } else if (stereo[i] > 1000 && low) {
            low = false;
            if (crossings++ == 0) {
                first = i / 2;
            }
            last = i / 2;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * double(rate) / double(last - first);
}

TEST_F(AviTest, FramesFollowTheClockAndTheSoundTrackPlays) {
    for (const char* codec : {"pcm_s16le", "libmp3lame"}) {
        const std::string avi = MakeAvi(std::string("clip-") + codec + ".avi", codec);
        if (avi.empty()) {
            // A skip here also skips the remaining codec.
            GTEST_SKIP() << "ffmpeg is needed to make the fixtures";
        }
        CAudio audio;
        ASSERT_TRUE(audio.CreateLoopback(2));
        EngineClock::UseVirtualTime();
        {
            // The player lives in its own block, so it is destroyed before the sound count is
            // checked again below.
            CVideoPlayer player(audio);
            ASSERT_TRUE(player.Open(avi.c_str(), false)) << codec;
            EXPECT_EQ(player.width, 64);
            EXPECT_EQ(player.height, 48);
            // The sound track is a sound of the audio layer, on the player's device.
            const CSound* track = player.SoundTrack();
            ASSERT_NE(track, nullptr) << codec;
            EXPECT_EQ(audio.SoundCount(), 1u);
            EXPECT_NEAR(track->LengthSeconds(), 0.8, 0.05) << codec;
            player.Play();
            // 0.2 s at 25 frames per second is 5 frames.
            EngineClock::AdvanceSeconds(0.2);  // five frames at 25 per second
            ASSERT_TRUE(player.Update());
            EXPECT_EQ(player.frameCounter, 5) << codec;
            EXPECT_TRUE(track->IsPlaying());
            // Position is in bytes: 0.2 s × 44100 = 8820 frames, at 4 bytes per 16-bit stereo
            // frame.
            EXPECT_EQ(track->Position(), 4 * 8820) << "0.2 s of 16-bit stereo at 44100 Hz";
            // 4410 sample frames is 0.1 s of output, which holds about 44 periods of 440 Hz.
            EXPECT_NEAR(Frequency(audio.Render(4410), 44100), 440.0, 15.0) << codec;
            // 1.2 s is past the 0.8 s clip, so both the pictures and the sound have ended.
            EngineClock::AdvanceSeconds(1.0);
            player.Update();
            EXPECT_TRUE(player.ended) << codec;
            EXPECT_TRUE(track->HasEnded()) << codec;
            EXPECT_NE(player.GetFramePixels(), nullptr) << "the last frame stays available";
        }
        EXPECT_EQ(audio.SoundCount(), 0u) << "closing the player releases its sound track";
        EngineClock::UseRealTime();
        audio.Close();
    }
}

TEST_F(AviTest, APausedSoundTrackResumesFromTheSavedPosition) {
    const std::string avi = MakeAvi("resume.avi", "pcm_s16le");
    if (avi.empty()) {
        GTEST_SKIP() << "ffmpeg is needed to make the fixtures";
    }
    CAudio audio;
    ASSERT_TRUE(audio.CreateLoopback(2));
    EngineClock::UseVirtualTime();
    {
        CVideoPlayer player(audio);
        ASSERT_TRUE(player.Open(avi.c_str(), false));
        // 4 bytes × 22050 frames is 0.5 s at 44100 Hz. With resume set, Play starts the track
        // there, leaving 0.8 − 0.5 = 0.3 s. The track still plays at 0.25 s and has ended by 0.31
        // s.
        player.savedSoundPosition = 4 * 22050;  // half a second in
        player.resume = true;
        player.Play();
        EXPECT_EQ(player.SoundTrack()->Position(), 4 * 22050);
        EngineClock::AdvanceSeconds(0.25);
        EXPECT_TRUE(player.SoundTrack()->IsPlaying());
        EngineClock::AdvanceSeconds(0.06);
        EXPECT_FALSE(player.SoundTrack()->IsPlaying()) << "0.3 s were left";
    }
    EngineClock::UseRealTime();
    audio.Close();
}

// The sound track of a video opened again is the one decoded before, unless the file was
// replaced in between.
TEST_F(AviTest, AVideoOpenedAgainHasTheSoundTrackOfTheFileAsItIsNow) {
    const std::string avi = MakeAvi("again.avi", "pcm_s16le");
    if (avi.empty()) {
        GTEST_SKIP() << "ffmpeg is needed to make the fixtures";
    }
    CAudio audio;
    ASSERT_TRUE(audio.CreateLoopback(2));
    // Each call opens a new player and destroys it on return. It gives the track length in
    // seconds, or -1 if there is no track.
    const auto trackSeconds = [&audio, &avi]() {
        CVideoPlayer player(audio);
        EXPECT_TRUE(player.Open(avi.c_str(), false));
        return player.SoundTrack() != nullptr ? player.SoundTrack()->LengthSeconds() : -1.0;
    };
    EXPECT_NEAR(trackSeconds(), 0.8, 0.05);
    EXPECT_NEAR(trackSeconds(), 0.8, 0.05) << "opened again";
    // MakeAvi returns the same path after overwriting the file with a 0.4 s clip, so a third open
    // must decode the new track rather than reuse the old one.
    ASSERT_EQ(MakeAvi("again.avi", "pcm_s16le", "0.4"), avi);
    EXPECT_NEAR(trackSeconds(), 0.4, 0.05) << "the file was replaced";
    audio.Close();
}

TEST_F(AviTest, WithoutASoundDeviceTheVideoStillPlays) {
    const std::string avi = MakeAvi("silent.avi", "pcm_s16le");
    if (avi.empty()) {
        GTEST_SKIP() << "ffmpeg is needed to make the fixtures";
    }
    // A CAudio that was never created gives no sound track, yet the clock still paces the
    // pictures: 0.4 s × 25 = 10 frames.
    CAudio none;
    EngineClock::UseVirtualTime();
    CVideoPlayer player(none);
    ASSERT_TRUE(player.Open(avi.c_str(), false));
    EXPECT_EQ(player.SoundTrack(), nullptr);
    player.Play();
    EngineClock::AdvanceSeconds(0.4);
    ASSERT_TRUE(player.Update());
    EXPECT_EQ(player.frameCounter, 10);
    player.Close();
    EngineClock::UseRealTime();
}

TEST_F(AviTest, SteppingWithoutPlayingAdvancesOneFrameAnUpdateAndLoops) {
    const std::string avi = MakeAvi("step.avi", "pcm_s16le");
    if (avi.empty()) {
        GTEST_SKIP() << "ffmpeg is needed to make the fixtures";
    }
    CVideoPlayer player;
    // noAudio is set before Open, and Play is never called, so each Update moves exactly one frame
    // whatever the clock says.
    player.noAudio = true;
    ASSERT_TRUE(player.Open(avi.c_str(), false));
    player.loop = true;
    // Twenty frames: the open showed frame 0, each update steps one further.
    std::vector<int> seen = {Brightness(player)};
    // Frame 19 has luma 16 + 190 = 206. Each step must be brighter despite MJPEG loss.
    for (int i = 1; i < 20; ++i) {
        ASSERT_TRUE(player.Update());
        seen.push_back(Brightness(player));
        EXPECT_GT(seen[i], seen[i - 1]) << "frame " << i;
    }
    // The twentieth Update wraps to frame 0. With loop set, the player does not end.
    player.Update();  // past the end: back to frame 0
    EXPECT_NEAR(Brightness(player), seen[0], 6);
    EXPECT_FALSE(player.ended);
}

}  // namespace

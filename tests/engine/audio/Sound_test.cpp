// What the sound device actually plays, heard through OpenAL's loopback output.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/audio/WavFile.h"
#include "support/TestSupport.h"

using testsupport::ScratchDir;

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back((v >> (8 * i)) & 0xff);
    }
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::vector<uint8_t> Tone(double hz, double seconds, int rate, int channels) {
    std::vector<uint8_t> pcm;
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; ++c) {
            Put16(pcm, static_cast<uint16_t>(v));
        }
    }
    return pcm;
}

// A PCM WAV with a fmt chunk of `fmtSize` bytes and optional chunks before "data".
std::vector<uint8_t> Wav(const std::vector<uint8_t>& pcm, int rate, int channels,
                         uint32_t fmtSize = 16, size_t junkBeforeData = 0) {
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 0);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, fmtSize);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate * channels * 2));
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    for (uint32_t i = 16; i < fmtSize; ++i) {
        out.push_back(0);
    }
    if (junkBeforeData > 0) {
        PutTag(out, "fact");
        Put32(out, static_cast<uint32_t>(junkBeforeData));
        out.insert(out.end(), junkBeforeData, 0);
    }
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

// Frequency of the left channel from its rising crossings (with hysteresis, so mixing noise
// near zero does not count); 0 for silence.
double Frequency(const std::vector<int16_t>& stereo, int rate) {
    constexpr int kBand = 1000;
    int crossings = 0;
    int peak = 0;
    bool low = false;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        const int v = stereo[i];
        peak = std::max(peak, std::abs(v));
        if (v < -kBand) {
            low = true;
        } else if (v > kBand && low) {
            low = false;
            if (crossings++ == 0) {
                first = i / 2;
            }
            last = i / 2;
        }
    }
    if (peak < 2000 || crossings < 2) {
        return 0.0;
    }
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// True when the output is silent once a short fade-out has passed.
bool SilentAfterFade(CAudio& device, int rate) {
    device.Render(rate / 50);
    const auto rest = device.Render(rate / 10);
    for (int16_t v : rest) {
        if (std::abs(static_cast<int>(v)) > 50) {
            return false;
        }
    }
    return true;
}

constexpr int kRate = 44100;

}  // namespace

namespace {

TEST(WavHeader, DataChunkIsFoundOrRefused) {
    const auto pcm = Tone(440, 0.01, 22050, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
    };
    std::vector<Case> cases = {
        {"plain 16-byte fmt", Wav(pcm, 22050, 1), true},
        {"18-byte fmt chunk", Wav(pcm, 22050, 1, 18), true},
        {"short chunk before data", Wav(pcm, 22050, 1, 16, 40), true},
        {"chunk of 300 bytes before data", Wav(pcm, 22050, 1, 16, 300), true},
        {"no data at all", Wav({}, 22050, 1), false},
    };
    // A chunk of odd size is followed by a pad byte, which some writers leave out; a "data"
    // inside another chunk is its content, not the sound.
    for (bool padded : {true, false}) {
        auto file = Wav(pcm, 22050, 1);
        std::vector<uint8_t> list = {'L', 'I', 'S',  'T',  11,   0,    0,   0,   'd', 'a',
                                     't', 'a', 0xFF, 0xFF, 0xFF, 0x7F, 'z', 'z', 'z'};
        if (padded) {
            list.push_back(0);
        }
        file.insert(file.begin() + 36, list.begin(), list.end());
        cases.push_back(
            {padded ? "LIST holding \"data\", padded" : "LIST holding \"data\"", file, true});
    }
    auto overrun = Wav(pcm, 22050, 1, 16, 40);
    overrun[43] = 0x7F;  // the chunk before the data claims more than the file holds
    cases.push_back({"chunk before data runs past the end", overrun, false});
    auto notPcm = Wav(pcm, 22050, 1);
    notPcm[20] = 3;  // IEEE float tag
    cases.push_back({"not PCM", notPcm, false});
    auto notRiff = Wav(pcm, 22050, 1);
    notRiff[0] = 'X';
    cases.push_back({"not RIFF", notRiff, false});
    cases.push_back(
        {"too short", std::vector<uint8_t>(notRiff.begin(), notRiff.begin() + 20), false});
    for (const Case& c : cases) {
        SWaveData data;
        EXPECT_EQ(ParseWav(c.file, data), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(data.dataSize, pcm.size()) << c.what;
            EXPECT_EQ(data.format.samplesPerSecond, 22050u) << c.what;
        }
    }
    // A file cut short plays what it holds, in whole sample frames.
    auto cut = Wav(pcm, 22050, 1);
    cut.resize(cut.size() - 101);
    SWaveData data;
    ASSERT_TRUE(ParseWav(cut, data));
    EXPECT_EQ(data.dataSize, pcm.size() - 102);
}

class SoundTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!device.CreateLoopback(GetParam())) {
            GTEST_SKIP() << "OpenAL loopback output unavailable";
        }
    }
    void TearDown() override { device.Close(); }

    std::string WriteWav(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        testsupport::WriteBytes(path, bytes);
        return path;
    }
    std::vector<int16_t> Render(double seconds) {
        return device.Render(static_cast<int>(seconds * kRate));
    }
    // The wave-out kind notices the end of a sound on its own thread: wait for it (bounded).
    void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
    bool WaitForEnd(const CSound& sound) {
        for (int i = 0; i < 400 && sound.IsPlaying(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !sound.IsPlaying();
    }

    CAudio device;
    ScratchDir dir{"sound"};
};

TEST_P(SoundTest, PlaysTheToneOnceThenStops) {
    CSound sound(device);
    ASSERT_TRUE(sound.Load(WriteWav("tone.wav", Wav(Tone(440, 0.3, kRate, 1), kRate, 1)).c_str()));
    EXPECT_EQ(device.SoundCount(), 1u);
    ASSERT_TRUE(sound.Play());
    Settle();
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_NEAR(Frequency(Render(0.2), kRate), 440.0, 10.0);
    Render(0.2);
    EXPECT_TRUE(WaitForEnd(sound));
    EXPECT_TRUE(SilentAfterFade(device, kRate));
}

TEST_P(SoundTest, LoopKeepsGoingAndStopStops) {
    CSound sound(device);
    ASSERT_TRUE(sound.Load(WriteWav("loop.wav", Wav(Tone(660, 0.1, kRate, 2), kRate, 2)).c_str()));
    ASSERT_TRUE(sound.PlayLooped());
    Settle();
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(Frequency(Render(0.15), kRate), 660.0, 20.0) << "pass " << i;
        Settle();
    }
    EXPECT_TRUE(sound.IsPlaying());
    ASSERT_TRUE(sound.Stop());
    Settle();
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_FALSE(sound.IsLooping());
    EXPECT_TRUE(SilentAfterFade(device, kRate));
}

TEST_P(SoundTest, PlayRestartsFromTheStart) {
    // First half 300 Hz, second half 900 Hz: after a restart the low tone is heard again.
    auto pcm = Tone(300, 0.25, kRate, 1);
    const auto high = Tone(900, 0.25, kRate, 1);
    pcm.insert(pcm.end(), high.begin(), high.end());
    CSound sound(device);
    ASSERT_TRUE(sound.Load(WriteWav("two.wav", Wav(pcm, kRate, 1)).c_str()));
    ASSERT_TRUE(sound.Play());
    Settle();
    Render(0.3);
    EXPECT_NEAR(Frequency(Render(0.15), kRate), 900.0, 25.0);
    ASSERT_TRUE(sound.Play());
    Settle();
    EXPECT_NEAR(Frequency(Render(0.15), kRate), 300.0, 15.0);
}

TEST_P(SoundTest, NamesAndSuffixes) {
    const auto mono = Wav(Tone(440, 0.05, kRate, 1), kRate, 1);
    const auto stereo = Wav(Tone(440, 0.05, kRate, 2), kRate, 2);
    CSound sound(device);
    ASSERT_TRUE(sound.Load((WriteWav("mono.wav", mono) + "(3D)").c_str()));
    EXPECT_TRUE(sound.Is3D());
    ASSERT_TRUE(sound.Load((WriteWav("stereo.WAV", stereo) + "(3D)").c_str()));
    EXPECT_EQ(sound.Format().channels, 2);
    EXPECT_FALSE(sound.Load(WriteWav("tone.ogg", mono).c_str())) << "unknown ending";
    EXPECT_FALSE(sound.Load(dir.File("missing.wav").c_str()));
    EXPECT_EQ(sound.GetType(), CSound::TYPE_NONE);
    EXPECT_EQ(device.SoundCount(), 0u) << "a failed load leaves nothing registered";
}

TEST_P(SoundTest, CloseReleasesEverySound) {
    CSound a(device), b(device);
    const std::string path = WriteWav("t.wav", Wav(Tone(440, 0.05, kRate, 1), kRate, 1));
    ASSERT_TRUE(a.Load(path.c_str()));
    ASSERT_TRUE(b.Load(path.c_str()));
    b.PlayLooped();
    EXPECT_EQ(device.SoundCount(), 2u);
    device.Close();
    EXPECT_EQ(device.SoundCount(), 0u);
    EXPECT_EQ(a.GetType(), CSound::TYPE_NONE);
    EXPECT_FALSE(b.IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundTest, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

TEST(AudioDevice, KindsAndNames) {
    CAudio device;
    EXPECT_FALSE(device.Create(0));
    EXPECT_FALSE(device.Create(4));
    struct Case {
        int kind;
        const char* name;
    };
    for (const Case& c :
         {Case{1, "DirectSound3D"}, Case{2, "DirectSound"}, Case{3, "WinMultiMedia"}}) {
        CAudio d;
        if (!d.CreateLoopback(c.kind)) {
            GTEST_SKIP() << "OpenAL loopback output unavailable";
        }
        EXPECT_STREQ(d.Name(), c.name);
        EXPECT_EQ(d.Kind(), c.kind);
    }
    CSound sound(device);
    EXPECT_FALSE(sound.Load("x.wav")) << "no device: loading reports and fails";
}

TEST(Mp3, PlaysLoopsAndStops) {
    ScratchDir dir("mp3");
    const std::string mp3 = dir.File("tone.mp3");
    const int rc = testsupport::RunCommand(
        "ffmpeg -nostdin -loglevel error -f lavfi -i "
        "sine=frequency=500:duration=0.5:sample_rate=44100 "
        "-ac 2 -c:a libmp3lame -b:a 128k -y " +
        mp3);
    if (rc != 0) {
        GTEST_SKIP() << "ffmpeg with an MP3 encoder is needed to make the fixture";
    }
    CAudio device;
    ASSERT_TRUE(device.CreateLoopback(2));
    CSound sound(device);
    ASSERT_TRUE(sound.Load(mp3.c_str()));
    EXPECT_EQ(sound.GetType(), CSound::TYPE_MP3);
    ASSERT_TRUE(sound.PlayLooped());
    // Two seconds of a half-second file: the loop keeps the tone going.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(Frequency(device.Render(kRate / 4), kRate), 500.0, 25.0) << "quarter " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(sound.IsPlaying());
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(SilentAfterFade(device, kRate));

    // Garbage with an .mp3 name is refused.
    testsupport::WriteText(dir.File("bad.mp3"), std::string(5000, 'z'));
    EXPECT_FALSE(sound.Load(dir.File("bad.mp3").c_str()));
}

}  // namespace

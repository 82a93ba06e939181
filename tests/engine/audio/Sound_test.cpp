// What the sound device actually plays, heard through OpenAL's loopback output, and what the
// game can ask of a sound, which follows the engine clock (virtual time here: no test sleeps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/VideoDevice.h"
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

// Virtual time for one test.
struct VirtualTime {
    VirtualTime() { EngineClock::UseVirtualTime(); }
    ~VirtualTime() { EngineClock::UseRealTime(); }
};

// A half-second 500 Hz stereo MP3 made by ffmpeg; empty when ffmpeg cannot make it.
std::string MakeMp3(const ScratchDir& dir, double seconds = 0.5) {
    const std::string mp3 = dir.File("tone.mp3");
    const int rc = testsupport::RunCommand(
        "ffmpeg -nostdin -loglevel error -f lavfi -i "
        "sine=frequency=500:duration=" +
        std::to_string(seconds) +
        ":sample_rate=44100 "
        "-ac 2 -c:a libmp3lame -b:a 128k -y " +
        mp3);
    return rc == 0 ? mp3 : "";
}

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

    VirtualTime time;
    CAudio device;
    ScratchDir dir{"sound"};
};

TEST_P(SoundTest, PlaysTheToneOnceAndEndsOnTheEngineClock) {
    CSound sound(device);
    ASSERT_TRUE(sound.Load(WriteWav("tone.wav", Wav(Tone(440, 0.3, kRate, 1), kRate, 1)).c_str()));
    EXPECT_EQ(device.SoundCount(), 1u);
    EXPECT_DOUBLE_EQ(sound.LengthSeconds(), 0.3);
    ASSERT_TRUE(sound.Play());
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_NEAR(Frequency(Render(0.2), kRate), 440.0, 10.0);
    // The output played 0.2 s, but the engine clock has not moved: still at the start.
    EXPECT_EQ(sound.Position(), 0);
    EngineClock::AdvanceSeconds(0.299);
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_FALSE(sound.HasEnded());
    EngineClock::AdvanceSeconds(0.001);
    EXPECT_FALSE(sound.IsPlaying()) << "ends after exactly its length, rendered or not";
    EXPECT_TRUE(sound.HasEnded());
    EXPECT_EQ(sound.Position(), 2 * static_cast<int>(0.3 * kRate));
    Render(0.2);
    EXPECT_TRUE(SilentAfterFade(device, kRate));
    ASSERT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.HasEnded()) << "a stopped sound has not ended, it was stopped";
}

TEST_P(SoundTest, LoopKeepsGoingAndStopStops) {
    CSound sound(device);
    ASSERT_TRUE(sound.Load(WriteWav("loop.wav", Wav(Tone(660, 0.1, kRate, 2), kRate, 2)).c_str()));
    ASSERT_TRUE(sound.PlayLooped());
    for (int i = 0; i < 5; ++i) {
        EngineClock::AdvanceSeconds(0.15);
        EXPECT_NEAR(Frequency(Render(0.15), kRate), 660.0, 20.0) << "pass " << i;
    }
    EngineClock::AdvanceSeconds(60.0);
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_FALSE(sound.HasEnded());
    EXPECT_LT(sound.Position(), static_cast<int>(0.1 * kRate) * 4) << "within one pass";
    ASSERT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_FALSE(sound.IsLooping());
    EXPECT_TRUE(SilentAfterFade(device, kRate));
}

TEST_P(SoundTest, PlayRestartsFromTheStartAndPauseResumes) {
    // First half 300 Hz, second half 900 Hz: after a restart the low tone is heard again.
    auto pcm = Tone(300, 0.25, kRate, 1);
    const auto high = Tone(900, 0.25, kRate, 1);
    pcm.insert(pcm.end(), high.begin(), high.end());
    CSound sound(device);
    ASSERT_TRUE(sound.Load(WriteWav("two.wav", Wav(pcm, kRate, 1)).c_str()));
    ASSERT_TRUE(sound.Play());
    Render(0.3);
    EXPECT_NEAR(Frequency(Render(0.15), kRate), 900.0, 25.0);
    ASSERT_TRUE(sound.Play());
    EXPECT_NEAR(Frequency(Render(0.15), kRate), 300.0, 15.0);

    // Paused 0.3 s in (in the high half), for as long as it likes; Play goes on from there.
    ASSERT_TRUE(sound.Play());
    EngineClock::AdvanceSeconds(0.3);
    ASSERT_TRUE(sound.Pause());
    EXPECT_FALSE(sound.IsPlaying());
    EngineClock::AdvanceSeconds(10.0);
    EXPECT_EQ(sound.Position(), 2 * static_cast<int>(0.3 * kRate));
    EXPECT_TRUE(SilentAfterFade(device, kRate));
    ASSERT_TRUE(sound.Play());
    EXPECT_NEAR(Frequency(Render(0.1), kRate), 900.0, 25.0);
    EngineClock::AdvanceSeconds(0.199);
    EXPECT_TRUE(sound.IsPlaying());
    EngineClock::AdvanceSeconds(0.001);
    EXPECT_TRUE(sound.HasEnded());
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
}

// Without a sound device (no sound card, or none created), and for a sound that never loaded,
// every call is safe and nothing is heard; a good file still loads and keeps time like a heard
// one, so a game runs the same course with and without a sound card.
TEST(SilentSound, EveryCallIsSafeAndLoadedOnesKeepTime) {
    VirtualTime time;
    ScratchDir dir("silent");
    const std::string wav = dir.File("tone.wav");
    testsupport::WriteBytes(wav, Wav(Tone(440, 0.5, 22050, 1), 22050, 1));
    const std::string mp3 = MakeMp3(dir);
    CAudio none;  // never created
    int errors = 0;
    CEng::SetConsoleEcho([&errors](const char* line) {
        errors += strstr(line, "Invalid requested driver") != nullptr ? 1 : 0;
    });

    struct Case {
        const char* what;
        const char* path;  // null: never loaded
        bool loads;
    };
    const Case cases[] = {
        {"never loaded", nullptr, false},
        {"missing file", "missing.wav", false},
        {"wav", wav.c_str(), true},
        {"mp3", mp3.empty() ? nullptr : mp3.c_str(), !mp3.empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (CSound* sound : {new CSound(none), new CSound()}) {  // also on the unopened g_Audio
            if (c.path != nullptr) {
                EXPECT_EQ(sound->Load(c.path), c.loads);
            }
            EXPECT_TRUE(sound->IsSilent());
            EXPECT_EQ(sound->Play(), c.loads);
            EXPECT_EQ(sound->IsPlaying(), c.loads);
            sound->Pump();
            EngineClock::AdvanceSeconds(0.25);
            EXPECT_EQ(sound->IsPlaying(), c.loads);
            EXPECT_EQ(sound->Pause(), c.loads);
            EXPECT_EQ(sound->Play(), c.loads);
            EngineClock::AdvanceSeconds(0.3);
            EXPECT_FALSE(sound->IsPlaying());
            EXPECT_EQ(sound->HasEnded(), c.loads);
            EXPECT_EQ(sound->PlayLooped(), c.loads);
            EngineClock::AdvanceSeconds(5.0);
            EXPECT_EQ(sound->IsPlaying(), c.loads);
            EXPECT_EQ(sound->PlayFrom(1000), c.loads);
            EXPECT_GE(sound->Position(), 0);
            EXPECT_EQ(sound->Stop(), c.loads);
            EXPECT_FALSE(sound->IsPlaying());
            sound->Release();
            sound->Release();
            EXPECT_FALSE(sound->Play());
            delete sound;
        }
    }
    EXPECT_EQ(none.SoundCount(), 0u);
    none.Pump();
    EXPECT_TRUE(none.Render(100).empty()) << "nothing to render without a device";
    CEng::SetConsoleEcho({});
    EXPECT_EQ(errors, 0) << "a missing sound card is reported once, by the device, not by every "
                            "sound";
}

TEST(Mp3, LoopsThroughThePumpAndEndsOnTheEngineClock) {
    VirtualTime time;
    ScratchDir dir("mp3");
    const std::string mp3 = MakeMp3(dir);
    if (mp3.empty()) {
        GTEST_SKIP() << "ffmpeg with an MP3 encoder is needed to make the fixture";
    }
    CAudio device;
    ASSERT_TRUE(device.CreateLoopback(2));
    CSound sound(device);
    ASSERT_TRUE(sound.Load(mp3.c_str()));
    EXPECT_EQ(sound.GetType(), CSound::TYPE_MP3);
    EXPECT_NEAR(sound.LengthSeconds(), 0.5, 0.03);
    ASSERT_TRUE(sound.PlayLooped());
    // Four seconds of a half-second file, a frame's worth at a time as the frame cycle would.
    for (int frame = 0; frame < 96; ++frame) {
        EngineClock::AdvanceSeconds(1.0 / 24.0);
        device.Pump();
        const auto heard = device.Render(kRate / 24);
        if (frame % 8 == 7) {
            EXPECT_NEAR(Frequency(heard, kRate), 500.0, 40.0) << "frame " << frame;
        }
    }
    EXPECT_TRUE(sound.IsPlaying());
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(SilentAfterFade(device, kRate));

    // Played once it ends after its length on the engine clock, whether or not anything was
    // rendered (the loopback output here renders nothing).
    ASSERT_TRUE(sound.Play());
    EngineClock::AdvanceSeconds(sound.LengthSeconds() - 0.001);
    EXPECT_TRUE(sound.IsPlaying());
    EngineClock::AdvanceSeconds(0.002);
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(sound.HasEnded());
    device.Pump();

    // Garbage with an .mp3 name is refused.
    testsupport::WriteText(dir.File("bad.mp3"), std::string(5000, 'z'));
    EXPECT_FALSE(sound.Load(dir.File("bad.mp3").c_str()));
}

// The same answers on every output: the loopback one (nothing rendered), the default one (the
// silent "null" driver in the test runs, mixing in real time on its own) and none at all.
TEST(SoundClock, EveryOutputEndsASoundAfterItsLength) {
    VirtualTime time;
    ScratchDir dir("outputs");
    const std::string wav = dir.File("tone.wav");
    testsupport::WriteBytes(wav, Wav(Tone(440, 0.4, kRate, 2), kRate, 2));
    const std::string mp3 = MakeMp3(dir, 0.4);
    for (const char* output : {"loopback", "default", "none"}) {
        SCOPED_TRACE(output);
        CAudio device;
        if (strcmp(output, "loopback") == 0 && !device.CreateLoopback(2)) {
            continue;
        }
        if (strcmp(output, "default") == 0 && !device.Create(2)) {
            continue;  // no sound card and no null driver on this machine
        }
        for (const std::string& path : {wav, mp3}) {
            if (path.empty()) {
                continue;
            }
            CSound sound(device);
            ASSERT_TRUE(sound.Load(path.c_str())) << path;
            const double length = sound.LengthSeconds();
            ASSERT_NEAR(length, 0.4, 0.03) << path;
            ASSERT_TRUE(sound.Play());
            for (double t = 0.0; t + 1.0 / 24.0 < length; t += 1.0 / 24.0) {
                EngineClock::AdvanceSeconds(1.0 / 24.0);
                device.Pump();
            }
            const double left = length - static_cast<double>(sound.Position()) /
                                             static_cast<double>(sound.Format().blockAlign) / kRate;
            EXPECT_GT(left, 0.0) << path;
            EXPECT_TRUE(sound.IsPlaying()) << path;
            EngineClock::AdvanceSeconds(left);
            device.Pump();
            EXPECT_FALSE(sound.IsPlaying()) << path;
            EXPECT_TRUE(sound.HasEnded()) << path;
        }
        device.Close();
    }
}

// The engine's sound device is pumped by the engine's frame cycle: a looping MP3 on g_Audio
// keeps sounding over frames with nothing but BeginFrame / EndFrame.
TEST(AudioPump, TheFrameCycleFeedsTheEngineSoundDevice) {
    VirtualTime time;
    ScratchDir dir("pump");
    const std::string mp3 = MakeMp3(dir);
    if (mp3.empty()) {
        GTEST_SKIP() << "ffmpeg with an MP3 encoder is needed to make the fixture";
    }
    CEng::ClearQuitRequest();
    g_VideoDevice.SetFrameRate(24);
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 160, 120, 32, false, 0, false,
                                     false, false));
    ASSERT_TRUE(g_Audio.CreateLoopback(2));
    {
        CSound sound;
        ASSERT_TRUE(sound.Load(mp3.c_str()));
        ASSERT_TRUE(sound.PlayLooped());
        for (int frame = 0; frame < 72; ++frame) {
            g_VideoDevice.BeginFrame();
            g_VideoDevice.EndFrame();
            const auto heard = g_Audio.Render(kRate / 24);
            if (frame % 12 == 11) {
                EXPECT_NEAR(Frequency(heard, kRate), 500.0, 40.0) << "frame " << frame;
            }
        }
        EXPECT_TRUE(sound.IsPlaying());
    }
    g_Audio.Close();
    g_VideoDevice.Close();
    g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
}

}  // namespace

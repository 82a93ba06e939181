// CSound: one sound loaded from a WAV or MP3 file on disk, in a data archive or in a zip file,
// played through a CAudio device (the engine's g_Audio unless another is given).
//
// What the game can ask of a sound (is it playing, has it ended, where is it) follows the engine
// clock from the moment it was started, never the sound output: the answers are the same with a
// sound card, with a silent or loopback output, with no device at all, and in virtual time.
// The output only makes it heard. Every call is safe on any sound: one that never loaded, one
// whose load failed, or one on a device that does not exist; such a sound simply stays silent.
// All calls come from the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/WavFile.h"

class CAudio;
class CMp3Player;

class CSound {
public:
    enum Type : int32_t { TYPE_NONE = 0, TYPE_WAV = 1, TYPE_MP3 = 2 };
    static constexpr const char* k3DSuffix = "(3D)";

    CSound();
    explicit CSound(CAudio& device);
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Loads a ".wav" or ".mp3" by asset path; a name ending in "(3D)" asks for a 3D sound.
    // `zipPassword` is used for zip members. False on any failure (no report, as loaders expect).
    // Without a sound device a good file still loads, as a silent sound that keeps time.
    bool Load(const char* name, const char* zipPassword = nullptr);
    // Loads PCM held in memory (a video's sound track) under the given name.
    bool LoadPcm(const SWaveFormat& format, std::vector<uint8_t> pcm, const char* name);

    // Plays from the start (or the paused position); restarts a playing sound.
    bool Play();
    bool PlayLooped();
    // Plays once from a byte offset into the PCM (a resumed video's sound track).
    bool PlayFrom(int32_t byteOffset);
    // Stops, keeping the position for the next Play.
    bool Pause();
    bool Stop();
    bool IsPlaying() const;
    // True once a sound played without a loop has reached its end (until the next Play or Stop).
    bool HasEnded() const;
    // Where playback is, in bytes of the PCM (WAV) or decoded 16-bit PCM (MP3).
    int32_t Position() const;
    void Release();

    // Keeps a streamed sound's output fed; CAudio::Pump calls it once a frame.
    void Pump();

    Type GetType() const { return m_Type; }
    bool Is3D() const { return m_Is3D; }
    // Nothing is heard when it plays: it never loaded, or there is no sound device.
    bool IsSilent() const;
    const std::string& Name() const { return m_Name; }
    const SWaveFormat& Format() const { return m_Format; }
    bool IsLooping() const { return m_Loop; }
    // Length of one pass in seconds.
    double LengthSeconds() const;

private:
    bool Start(int64_t frame);
    int64_t FramesNow() const;
    bool MakeSource(const uint8_t* pcm, size_t size);
    void StopOutput();

    CAudio& m_Device;
    std::string m_Name;
    SWaveFormat m_Format;
    Type m_Type = TYPE_NONE;
    bool m_Is3D = false;
    bool m_Loop = false;

    // Time: one pass is m_Length sample frames at m_Format's rate. While running, frame
    // m_StartFrame was due at engine time m_StartNs.
    int64_t m_Length = 0;
    bool m_Running = false;
    bool m_Paused = false;
    uint64_t m_StartNs = 0;
    int64_t m_StartFrame = 0;
    int64_t m_SavedFrame = 0;

    // WAV: one OpenAL buffer and source. The wave-out kind keeps the PCM and makes them when it
    // first plays, because its output opens only then.
    unsigned m_Buffer = 0;
    unsigned m_Source = 0;
    std::vector<uint8_t> m_Data;
    // MP3 sounds.
    std::unique_ptr<CMp3Player> m_Player;
};

// CSound: one sound loaded from a WAV or MP3 file on disk, in a data archive or in a zip file,
// played through a CAudio device (the engine's g_Audio unless another is given).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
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
    bool Load(const char* name, const char* zipPassword = nullptr);

    // Plays from the start (or the saved position when paused); restarts a playing sound.
    bool Play();
    bool PlayLooped();
    bool Stop();
    bool IsPlaying() const;
    void Release();

    Type GetType() const { return m_Type; }
    bool Is3D() const { return m_Is3D; }
    const std::string& Name() const { return m_Name; }
    const SWaveFormat& Format() const { return m_Format; }
    bool IsLooping() const { return m_Loop.load(); }

private:
    void StopWaveOut();
    void WaveOutThread();

    CAudio& m_Device;
    bool m_Paused = false;
    std::atomic<bool> m_Loop{false};  // read by the playback thread
    std::string m_Name;
    SWaveFormat m_Format;
    Type m_Type = TYPE_NONE;
    bool m_Is3D = false;
    int32_t m_SavedPosition = 0;

    // Kinds 1 and 2: one OpenAL buffer and source.
    unsigned m_Buffer = 0;
    unsigned m_Source = 0;
    // Kind 3: PCM kept in memory, played on a thread of its own.
    std::vector<uint8_t> m_Data;
    std::atomic<bool> m_Playing{false};
    std::atomic<bool> m_Started{false};
    std::thread m_WaveOut;
    // MP3 sounds.
    std::unique_ptr<CMp3Player> m_Player;
};

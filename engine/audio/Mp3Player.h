// The MP3 player: decodes an MP3 held in memory with mpg123 on its own thread and streams the
// PCM into an OpenAL source. Plays once or looped, stops, pauses and resumes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMp3Player {
public:
    CMp3Player() = default;
    ~CMp3Player();
    CMp3Player(const CMp3Player&) = delete;
    CMp3Player& operator=(const CMp3Player&) = delete;

    // Takes the file's bytes; false when they hold no decodable MP3 audio. `bufferMs` is the
    // length of audio kept queued ahead of the listener (values of 100 or less give 500).
    bool Open(std::vector<uint8_t> bytes, int bufferMs);

    // Starts from the beginning (stopping any playback first).
    bool Play(bool loop);
    void Stop();
    void Pause();
    bool Resume();
    bool IsPlaying() const { return m_Running.load() && !m_Paused.load(); }
    bool IsPaused() const { return m_Paused.load(); }

    int SampleRate() const { return m_Rate; }
    int Channels() const { return m_Channels; }

private:
    void Run(bool loop);

    std::shared_ptr<const std::vector<uint8_t>> m_Bytes;
    int m_BufferMs = 500;
    int m_Rate = 0;
    int m_Channels = 0;
    std::thread m_Thread;
    std::atomic<bool> m_StopRequest{false};
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_Started{false};
    std::atomic<unsigned> m_Source{0};
};

// CVideoPlayer: decodes one video into 32-bit frames (bytes B, G, R, A with A opaque, rows top
// down) that a 2D node or a 3D texture copies each frame.
//
// MPEG-1/2 (".mpg", ".mpeg", ".m1v", ".m2v", elementary or program streams) decode with libmpeg2,
// from a disk file or, in memory mode, from a file or archive member read whole. AVI (".avi",
// from disk) decodes with FFmpeg, with its sound track played through the sound device.
// All calls come from the main thread; time comes from the engine clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/services/Timer.h"

class CAudio;
class CSound;

class CVideoPlayer {
public:
    enum Kind : int32_t { KIND_NONE = 0, KIND_MPEG = 1, KIND_AVI = 2 };
    static constexpr size_t kInputChunk = 4096;
    static constexpr int kDefaultDisplayRate = 25;

    CVideoPlayer();
    // `audio` plays AVI sound tracks (the engine's g_Audio by default).
    explicit CVideoPlayer(CAudio& audio);
    ~CVideoPlayer();
    CVideoPlayer(const CVideoPlayer&) = delete;
    CVideoPlayer& operator=(const CVideoPlayer&) = delete;

    // True when the file opened and a first frame was decoded. No error report on failure.
    bool Open(const char* path, bool memoryMode);
    void Close();
    // Starts playback against the clock (only when open and not already playing).
    void Play();
    // Decodes as the clock says; true when a new frame is available.
    bool Update();
    bool Refresh();

    // The current frame, or null / 0 unless open and the last update produced a frame.
    const uint8_t* GetFramePixels() const;
    int32_t GetFramePitch() const;
    // An AVI's sound track as a sound of the audio layer; null when there is none to hear.
    const CSound* SoundTrack() const;

    // MPEG frames are paced at the display's frame rate (the video device's target rate).
    void SetDisplayRate(int framesPerSecond) {
        m_DisplayRate = framesPerSecond > 0 ? framesPerSecond : kDefaultDisplayRate;
    }

    // Flags and figures the owner reads and sets directly.
    Kind kind = KIND_NONE;
    bool open = false;
    bool playing = false;
    bool resume = false;
    bool loop = false;
    bool ended = false;
    bool newFrame = false;
    bool noAudio = false;
    bool refreshRequested = false;
    int32_t frameCounter = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t savedSoundPosition = 0;  // PCM sound tracks resume here when `resume` is set
    std::string fileName;

private:
    class Mpeg;
    class Avi;
    bool UpdateMpeg();
    bool UpdateAvi();

    CAudio& m_Audio;
    int m_DisplayRate = kDefaultDisplayRate;
    CTimer m_FrameTimer;
    std::unique_ptr<Mpeg> m_Mpeg;
    std::unique_ptr<Avi> m_Avi;
};

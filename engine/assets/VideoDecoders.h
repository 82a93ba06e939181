// The two decoders behind CVideoPlayer. Private to the video player.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Sound.h"

// libmpeg2 over a disk file (read in chunks) or a memory image of the file.
class CVideoPlayer::Mpeg {
public:
    ~Mpeg();
    bool OpenSource(const std::string& path, bool memoryMode);
    // Result of one decoding step.
    enum Step { NEED_DATA, FRAME, END_OF_DATA, OTHER };
    Step Next();
    // Restarts the source and the decoder at the first byte.
    void Restart();
    void CopyFrame();
    // Pictures nobody looks at: headers and picture order are still parsed, so every picture
    // is still counted and paced, but no slice is decoded or converted.
    void SkipPictures(bool skip);
    bool SkippingPictures() const { return m_Skipping; }

    // The picture size of the current sequence; `frame` has this size after CopyFrame.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> frame;  // BGRA, pitch width * 4

private:
    size_t Read(uint8_t* buffer, size_t size);

    size_t m_Stride = 0;  // bytes per row of the decoder's frames
    // The 32-bit buffers pictures of the current sequence were decoded into: only these are
    // ever copied.
    std::vector<const uint8_t*> m_Converted;

    std::vector<uint8_t> m_Memory;
    size_t m_MemoryPos = 0;
    bool m_InMemory = false;
    FILE* m_File = nullptr;
    struct mpeg2dec_s* m_Decoder = nullptr;
    const struct mpeg2_info_s* m_Info = nullptr;
    uint8_t m_Input[CVideoPlayer::kInputChunk] = {};
    bool m_EndCodeFed = false;
    bool m_Skipping = false;
};

// Program streams carry the video in packets; the decoder wants the bare video stream.
std::vector<uint8_t> ExtractVideoElementaryStream(const std::vector<uint8_t>& programStream);

// FFmpeg over an AVI file on disk; the sound track decoded whole and played from memory as a
// sound of the audio layer.
class CVideoPlayer::Avi {
public:
    ~Avi();
    bool Open(const std::string& path, bool withAudio, CAudio& audio);
    // Decodes forward (or restarts) to frame `index`; false past the last frame.
    bool FetchFrame(int64_t index);
    int64_t Length() const { return m_Length; }
    double FramesPerSecond() const { return m_Fps; }
    bool HasFrame() const { return m_HasFrame; }

    void PlaySound(int32_t fromByte);
    void StopSound();
    int32_t SoundPosition() const;
    // The sound track, or null when the file has none or it is not played.
    const CSound* Sound() const;

    int width = 0;
    int height = 0;
    std::vector<uint8_t> frame;  // BGRA, pitch width * 4

    // Clock of the playing video.
    uint64_t lastTick = 0;
    uint64_t clockMs = 0;
    int64_t index = 0;

private:
    bool DecodeNext();
    bool DecodeAudio(int streamIndex);

    struct AVFormatContext* m_Format = nullptr;
    struct AVCodecContext* m_Video = nullptr;
    struct SwsContext* m_Scale = nullptr;
    struct AVFrame* m_Frame = nullptr;
    struct AVPacket* m_Packet = nullptr;
    int m_VideoStream = -1;
    int64_t m_Decoded = -1;  // index of the frame in `frame`
    int64_t m_Length = 0;
    double m_Fps = 25.0;
    bool m_HasFrame = false;
    bool m_Eof = false;
    bool m_Counted = false;  // frames were counted, not decoded, since the last decoding

    std::vector<int16_t> m_Pcm;  // stereo 16-bit at 44100 Hz, while decoding
    std::unique_ptr<CSound> m_Sound;
};

// The MP3 player: decodes an MP3 held in memory with mpg123 and streams the PCM into an OpenAL
// source. It has no thread: the sound pump (CAudio::Pump, once a frame) keeps the source's queue
// filled. Whether the sound is playing is the owning CSound's business and follows the engine
// clock; this class only makes what is heard.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMp3Player {
public:
    static constexpr int kPieceMs = 250;

    CMp3Player();
    ~CMp3Player();
    CMp3Player(const CMp3Player&) = delete;
    CMp3Player& operator=(const CMp3Player&) = delete;

    // Takes the file's bytes; false when they hold no decodable MP3 audio. Learns the format and
    // the exact length. `bufferMs` is the length of audio kept queued ahead of the listener
    // (values of 100 or less give 500).
    bool Open(std::vector<uint8_t> bytes, int bufferMs);

    // Starts the stream at sample frame `frame` on the current OpenAL context (stopping any
    // stream first). Queues a little at once; Pump queues the rest.
    bool Start(int64_t frame, bool loop);
    // Stops the stream and frees its source.
    void Stop();
    // Takes back what the source has played and queues decoded pieces up to the buffer length.
    void Pump();
    bool IsStreaming() const { return m_Source != 0; }

    int SampleRate() const { return m_Rate; }
    int Channels() const { return m_Channels; }
    int64_t LengthFrames() const { return m_Length; }

private:
    class Decoder;
    bool Queue(unsigned buffer);

    std::vector<uint8_t> m_Bytes;
    std::unique_ptr<Decoder> m_Decoder;
    int m_BufferMs = 500;
    int m_Rate = 0;
    int m_Channels = 0;
    int64_t m_Length = 0;
    bool m_Loop = false;
    bool m_DecoderEnded = false;
    unsigned m_Source = 0;
    std::vector<unsigned> m_Free;  // buffers not queued
    std::vector<unsigned> m_Buffers;
    int m_Queued = 0;
    std::vector<uint8_t> m_Piece;
};

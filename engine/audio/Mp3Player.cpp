/*
 * Plays an MP3 held in memory by decoding it into PCM pieces that stream through one OpenAL
 * source's buffer queue. Open decodes a first piece to check the data and learn its rate and
 * channels, scans the exact length, then seeks back to the start. Start seeks to a frame, creates
 * the source and a set of buffers, queues up to two pieces and plays; Pump, called repeatedly,
 * recycles played buffers and refills them. Stop frees the source and buffers but keeps the
 * decoder, so Start can run again.
 */
#include "engine/audio/Mp3Player.h"

#include <AL/al.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>

namespace {

// Upper bound of queued pieces, whatever buffer length is asked for.
constexpr int kMaxPieces = 24;
// Pieces queued by Start and by one Pump: keeps the cost of a call small.
constexpr int kPiecesPerCall = 2;

}  // namespace

// mpg123 over the bytes in memory through its reader callbacks, so the stream can be scanned
// for its exact length and sought for a restart or a resume.
class CMp3Player::Decoder {
public:
    explicit Decoder(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {
        // The first Decoder sets up the library once per process through this function-local
        // static.
        static const bool initialised = mpg123_init() == MPG123_OK;
        (void)initialised;
        m_Handle = mpg123_new(nullptr, nullptr);
        if (m_Handle == nullptr) {
            return;
        }
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Every rate is allowed, but only as signed 16-bit mono or stereo output, which is what
        // the OpenAL formats chosen in Queue expect.
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        // The handle reads through ReadFn and SeekFn, with this object passed as their handle;
        // m_Ok stays false if either step fails.
        m_Ok = mpg123_replace_reader_handle(m_Handle, &Decoder::ReadFn, &Decoder::SeekFn,
                                            nullptr) == MPG123_OK &&
               mpg123_open_handle(m_Handle, this) == MPG123_OK;
    }
    ~Decoder() {
        if (m_Handle != nullptr) {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes up to `capacity` bytes; 0 at the end of the stream or on an error.
    size_t Read(uint8_t* out, size_t capacity) {
        size_t total = 0;
        while (m_Ok && total < capacity) {
            size_t done = 0;
            const int rc = mpg123_read(m_Handle, out + total, capacity - total, &done);
            total += done;
            // A format change records the new rate and channels and the read goes on. Any other
            // non-OK code ends the read, keeping the bytes already decoded.
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_Handle, &rate, &channels, &encoding);
                m_Rate = static_cast<int>(rate);
                m_Channels = channels;
                continue;
            }
            if (rc != MPG123_OK) {
                break;  // end of the stream, or damage
            }
        }
        return total;
    }

    // Exact length in sample frames (walks the frame headers without decoding).
    int64_t Length() {
        // Zero when the scan fails or the length is unknown; Open then refuses the data.
        if (!m_Ok || mpg123_scan(m_Handle) != MPG123_OK) {
            return 0;
        }
        const off_t length = mpg123_length(m_Handle);
        return length > 0 ? static_cast<int64_t>(length) : 0;
    }

    bool Seek(int64_t frame) {
        return m_Ok && mpg123_seek(m_Handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

    bool Ok() const { return m_Ok; }
    int Rate() const { return m_Rate; }
    int Channels() const { return m_Channels; }

private:
    static mpg123_ssize_t ReadFn(void* handle, void* out, size_t size) {
        auto* self = static_cast<Decoder*>(handle);
        const size_t left = self->m_Bytes.size() - self->m_Pos;
        const size_t n = std::min(size, left);
        memcpy(out, self->m_Bytes.data() + self->m_Pos, n);
        self->m_Pos += n;
        return static_cast<mpg123_ssize_t>(n);
    }
    static off_t SeekFn(void* handle, off_t offset, int whence) {
        auto* self = static_cast<Decoder*>(handle);
        const off_t size = static_cast<off_t>(self->m_Bytes.size());
        // Example: with 1000 bytes, SEEK_END and offset -10 give position 990. A target before 0
        // or past the end returns -1 and leaves the position unchanged.
        const off_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<off_t>(self->m_Pos)
                                                : size;
        const off_t at = base + offset;
        if (at < 0 || at > size) {
            return -1;
        }
        self->m_Pos = static_cast<size_t>(at);
        return at;
    }

    const std::vector<uint8_t>& m_Bytes;
    size_t m_Pos = 0;
    mpg123_handle* m_Handle = nullptr;
    bool m_Ok = false;
    int m_Rate = 0;
    int m_Channels = 0;
};

CMp3Player::CMp3Player() = default;

CMp3Player::~CMp3Player() {
    Stop();
}

bool CMp3Player::Open(std::vector<uint8_t> bytes, int bufferMs) {
    Stop();
    // The decoder is dropped first because it holds a reference to m_Bytes, which is replaced
    // below.
    m_Decoder.reset();
    m_Length = 0;
    m_BufferMs = bufferMs > 100 ? bufferMs : 500;
    m_Bytes = std::move(bytes);
    auto decoder = std::make_unique<Decoder>(m_Bytes);
    // Decode the first piece to learn the format and to refuse what is not MP3.
    uint8_t piece[8192];
    // Rejects data that does not open, yields no samples, or lacks a positive rate with one or two
    // channels; m_Bytes is emptied on failure.
    if (!decoder->Ok() || decoder->Read(piece, sizeof piece) == 0 || decoder->Rate() <= 0 ||
        (decoder->Channels() != 1 && decoder->Channels() != 2)) {
        m_Bytes.clear();
        return false;
    }
    m_Rate = decoder->Rate();
    m_Channels = decoder->Channels();
    m_Length = decoder->Length();
    if (m_Length <= 0 || !decoder->Seek(0)) {
        m_Bytes.clear();
        return false;
    }
    m_Decoder = std::move(decoder);
    // Bytes in one piece are rate times channels times 2 bytes a sample times kPieceMs / 1000; at
    // 44100 Hz stereo that is 176,400 bytes for each second of piece length.
    m_Piece.resize(static_cast<size_t>(m_Rate) * static_cast<size_t>(m_Channels) * 2 * kPieceMs /
                   1000);
    return true;
}

bool CMp3Player::Start(int64_t frame, bool loop) {
    Stop();
    // Frames outside 0 to length are clamped, so a resume past the end starts at the end.
    if (!m_Decoder || !m_Decoder->Seek(std::clamp<int64_t>(frame, 0, m_Length))) {
        return false;
    }
    m_Loop = loop;
    m_DecoderEnded = false;
    const int pieces = std::clamp(m_BufferMs / kPieceMs, 2, kMaxPieces);
    // Clears any earlier error, so the check below sees only errors from these generation calls.
    alGetError();
    alGenSources(1, &m_Source);
    m_Buffers.assign(static_cast<size_t>(pieces), 0);
    alGenBuffers(pieces, m_Buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        Stop();
        return false;
    }
    // Relative to the listener and at the default origin, the music sounds at the listener
    // wherever it moves.
    alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
    m_Free = m_Buffers;
    m_Queued = 0;
    for (int i = 0; i < kPiecesPerCall && !m_Free.empty(); ++i) {
        const unsigned buffer = m_Free.back();
        if (!Queue(buffer)) {
            break;
        }
        m_Free.pop_back();
    }
    alSourcePlay(m_Source);
    return true;
}

void CMp3Player::Stop() {
    if (m_Source != 0) {
        alSourceStop(m_Source);
        alSourcei(m_Source, AL_BUFFER, 0);
        alDeleteSources(1, &m_Source);
        m_Source = 0;
    }
    if (!m_Buffers.empty()) {
        alDeleteBuffers(static_cast<int>(m_Buffers.size()), m_Buffers.data());
        m_Buffers.clear();
    }
    m_Free.clear();
    m_Queued = 0;
}

// Decodes one piece into `buffer` and queues it; at the end of the stream a looping player
// starts again from the first frame.
bool CMp3Player::Queue(unsigned buffer) {
    // Once the decoder has ended and no loop restart succeeded, every later call refuses. Pump
    // then stops queuing, and the source plays out what it already holds.
    if (m_DecoderEnded) {
        return false;
    }
    size_t got = m_Decoder->Read(m_Piece.data(), m_Piece.size());
    if (got == 0 && m_Loop && m_Decoder->Seek(0)) {
        got = m_Decoder->Read(m_Piece.data(), m_Piece.size());
    }
    if (got == 0) {
        m_DecoderEnded = true;
        return false;
    }
    alBufferData(buffer, m_Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_Piece.data(),
                 static_cast<ALsizei>(got), m_Rate);
    alSourceQueueBuffers(m_Source, 1, &buffer);
    ++m_Queued;
    return true;
}

void CMp3Player::Pump() {
    if (m_Source == 0) {
        return;
    }
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_Source, 1, &buffer);
        m_Free.push_back(buffer);
        --m_Queued;
    }
    for (int i = 0; i < kPiecesPerCall && !m_Free.empty(); ++i) {
        if (!Queue(m_Free.back())) {
            break;
        }
        m_Free.pop_back();
    }
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    // The m_Queued > 0 test leaves a source stopped once it has played its last piece and nothing
    // is queued.
    if (state == AL_STOPPED && m_Queued > 0) {
        alSourcePlay(m_Source);  // ran dry between pumps: carry on
    }
}

#include "engine/audio/Mp3Player.h"

#include <AL/al.h>
#include <mpg123.h>

#include <chrono>

namespace {

// One pass over the MP3 bytes with mpg123's feed interface: everything is fed at once, PCM is
// pulled out in pieces.
class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {
        static const bool initialised = mpg123_init() == MPG123_OK;
        (void)initialised;
        m_Handle = mpg123_new(nullptr, nullptr);
        if (m_Handle == nullptr) {
            return;
        }
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        m_Ok = Restart();
    }
    ~Decoder() {
        if (m_Handle != nullptr) {
            mpg123_delete(m_Handle);
        }
    }

    bool Restart() {
        if (mpg123_open_feed(m_Handle) != MPG123_OK) {
            return false;
        }
        return mpg123_feed(m_Handle, m_Bytes.data(), m_Bytes.size()) == MPG123_OK;
    }

    // Decodes up to `capacity` bytes; 0 at the end of the stream or on an error.
    size_t Read(uint8_t* out, size_t capacity) {
        size_t total = 0;
        while (m_Ok && total < capacity) {
            size_t done = 0;
            const int rc = mpg123_read(m_Handle, out + total, capacity - total, &done);
            total += done;
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_Handle, &rate, &channels, &encoding);
                m_Rate = static_cast<int>(rate);
                m_Channels = channels;
                continue;
            }
            if (rc != MPG123_OK) {
                break;  // end of the fed data, or damage
            }
        }
        return total;
    }

    bool Ok() const { return m_Ok && m_Handle != nullptr; }
    int Rate() const { return m_Rate; }
    int Channels() const { return m_Channels; }

private:
    const std::vector<uint8_t>& m_Bytes;
    mpg123_handle* m_Handle = nullptr;
    bool m_Ok = false;
    int m_Rate = 0;
    int m_Channels = 0;
};

constexpr int kQueuedBuffers = 4;

}  // namespace

CMp3Player::~CMp3Player() {
    Stop();
}

bool CMp3Player::Open(std::vector<uint8_t> bytes, int bufferMs) {
    Stop();
    m_BufferMs = bufferMs > 100 ? bufferMs : 500;
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    // Decode the first piece to learn the format and to refuse what is not MP3.
    Decoder probe(*shared);
    uint8_t piece[8192];
    if (!probe.Ok() || probe.Read(piece, sizeof piece) == 0 || probe.Rate() <= 0 ||
        (probe.Channels() != 1 && probe.Channels() != 2)) {
        return false;
    }
    m_Rate = probe.Rate();
    m_Channels = probe.Channels();
    m_Bytes = std::move(shared);
    return true;
}

bool CMp3Player::Play(bool loop) {
    Stop();
    if (!m_Bytes) {
        return false;
    }
    m_StopRequest = false;
    m_Paused = false;
    m_Running = true;
    m_Started = false;
    m_Thread = std::thread(&CMp3Player::Run, this, loop);
    while (!m_Started.load()) {
        std::this_thread::yield();
    }
    return true;
}

void CMp3Player::Stop() {
    m_StopRequest = true;
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    m_Running = false;
    m_Paused = false;
}

void CMp3Player::Pause() {
    if (m_Running.load() && !m_Paused.exchange(true)) {
        if (const unsigned source = m_Source.load()) {
            alSourcePause(source);
        }
    }
}

bool CMp3Player::Resume() {
    if (!m_Running.load() || !m_Paused.exchange(false)) {
        return false;
    }
    if (const unsigned source = m_Source.load()) {
        alSourcePlay(source);
    }
    return true;
}

void CMp3Player::Run(bool loop) {
    const auto bytes = m_Bytes;
    Decoder decoder(*bytes);
    ALuint source = 0;
    ALuint buffers[kQueuedBuffers] = {};
    alGenSources(1, &source);
    alGenBuffers(kQueuedBuffers, buffers);
    m_Source = source;
    const ALenum format = m_Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const size_t pieceBytes = std::max<size_t>(
        4096, static_cast<size_t>(m_Rate) * m_Channels * 2 * m_BufferMs / 1000 / kQueuedBuffers);
    std::vector<uint8_t> piece(pieceBytes);

    bool ended = false;
    // Fills one buffer; at the end of the stream a looping player starts again.
    auto fill = [&](ALuint buffer) {
        while (!ended) {
            size_t got = decoder.Read(piece.data(), piece.size());
            if (got == 0 && loop && decoder.Restart()) {
                got = decoder.Read(piece.data(), piece.size());
            }
            if (got == 0) {
                ended = true;
                return false;
            }
            alBufferData(buffer, format, piece.data(), static_cast<ALsizei>(got), m_Rate);
            return true;
        }
        return false;
    };

    int queued = 0;
    for (ALuint buffer : buffers) {
        if (fill(buffer)) {
            alSourceQueueBuffers(source, 1, &buffer);
            ++queued;
        }
    }
    alSourcePlay(source);
    m_Started = true;
    while (!m_StopRequest.load() && queued > 0) {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            --queued;
            if (fill(buffer)) {
                alSourceQueueBuffers(source, 1, &buffer);
                ++queued;
            }
        }
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED && queued > 0 && !m_Paused.load()) {
            alSourcePlay(source);  // ran dry while decoding: carry on
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    m_Source = 0;
    alDeleteSources(1, &source);
    alDeleteBuffers(kQueuedBuffers, buffers);
    m_Running = false;
}

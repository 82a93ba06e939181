// AVI through FFmpeg: video frames scaled to 32-bit BGRA, the sound track (PCM, MP3 or any codec
// FFmpeg reads) decoded whole to 16-bit stereo and played from memory through the sound device.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/VideoDecoders.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/AtomicFile.h"
#include "engine/video/VideoDevice.h"

namespace {
// Every track is resampled to this rate as 16-bit stereo, so one second of sound is 44100 × 4 =
// 176400 bytes, the bytesPerSecond given to the sound below.
constexpr int kSoundRate = 44100;
// A decoded sound track larger than this is not kept for the next opening.
constexpr size_t kKeptTrackLimit = 64u << 20;

// The front end opens the same attract video again each time it returns; decoding its whole
// sound track took longer than everything else in that frame. The last track decoded is kept,
// known by the file's path, size and modification time.
struct SKeptTrack {
    std::string path;
    // Compared with == in Open; a track is reused only when the file's stamp could be read and
    // matches.
    AtomicFile::SFileStamp stamp;
    std::vector<uint8_t> bytes;
};
// A single slot: at most one track is kept, and every decode that misses it clears or replaces it.
SKeptTrack g_KeptTrack;
}  // namespace

// The sound goes first, then the FFmpeg objects; each free call accepts the null members a failed
// Open leaves behind.
CVideoPlayer::Avi::~Avi() {
    m_Sound.reset();
    sws_freeContext(m_Scale);
    av_frame_free(&m_Frame);
    av_packet_free(&m_Packet);
    avcodec_free_context(&m_Video);
    avformat_close_input(&m_Format);
}

// A false return can leave members allocated; the destructor frees them. A missing or unplayable
// sound track does not fail the opening.
bool CVideoPlayer::Avi::Open(const std::string& path, bool withAudio, CAudio& audio) {
    // Sets FFmpeg's log level for the whole process, not just this file.
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&m_Format, path.c_str(), nullptr, nullptr) != 0 ||
        avformat_find_stream_info(m_Format, nullptr) < 0) {
        return false;
    }
    const AVCodec* codec = nullptr;
    m_VideoStream = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_VideoStream < 0 || codec == nullptr) {
        return false;
    }
    AVStream* stream = m_Format->streams[m_VideoStream];
    m_Video = avcodec_alloc_context3(codec);
    if (m_Video == nullptr || avcodec_parameters_to_context(m_Video, stream->codecpar) < 0 ||
        avcodec_open2(m_Video, codec, nullptr) < 0) {
        return false;
    }
    width = m_Video->width;
    height = m_Video->height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Uses the average frame rate when known, else the stream's base rate, else 25 fps.
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    m_Fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
    m_Length = stream->nb_frames;
    if (m_Length <= 0 && m_Format->duration > 0) {
        // With no frame count, the length is estimated from the duration: 10 s is 10,000,000 in
        // AV_TIME_BASE units, and at 25 fps that gives 250 frames. Left at 0, the length counts as
        // unknown until FetchFrame finds the end.
        m_Length = static_cast<int64_t>(m_Format->duration * m_Fps / AV_TIME_BASE);
    }
    m_Frame = av_frame_alloc();
    m_Packet = av_packet_alloc();
    // Zeroed BGRA buffer at the opened size, e.g. 640 × 480 × 4 = 1,228,800 bytes; DecodeNext
    // scales every frame to this size.
    frame.assign(static_cast<size_t>(width) * height * 4, 0);

    // Without a sound device there is nothing to hear: the track is not decoded.
    if (withAudio && audio.Kind() != 0) {
        AtomicFile::SFileStamp stamp;
        const bool stamped = AtomicFile::ReadFileStamp(path, stamp);
        std::vector<uint8_t> bytes;
        // A hit copies the kept bytes so the slot stays intact after they are moved into the
        // sound.
        if (stamped && g_KeptTrack.path == path && g_KeptTrack.stamp == stamp) {
            bytes = g_KeptTrack.bytes;
        } else {
            const AVCodec* audioCodec = nullptr;
            const int audioStream =
                av_find_best_stream(m_Format, AVMEDIA_TYPE_AUDIO, -1, -1, &audioCodec, 0);
            // The bytes stay empty when there is no audio stream, decoding fails or nothing was
            // decoded.
            if (audioStream >= 0 && DecodeAudio(audioStream) && !m_Pcm.empty()) {
                bytes.resize(m_Pcm.size() * sizeof(int16_t));
                memcpy(bytes.data(), m_Pcm.data(), bytes.size());
            }
            // The bytes now hold the copy, so the working buffer's memory is released.
            m_Pcm.clear();
            m_Pcm.shrink_to_fit();
            // Cleared first so an unstamped, empty or oversized track never leaves an older file's
            // track in the slot.
            g_KeptTrack = {};
            if (stamped && !bytes.empty() && bytes.size() <= kKeptTrackLimit) {
                g_KeptTrack = {path, stamp, bytes};
            }
        }
        if (!bytes.empty()) {
            SWaveFormat format;
            // Tag 1 is WAVE PCM; blockAlign 4 is two channels of two bytes.
            format.formatTag = 1;
            format.channels = 2;
            format.samplesPerSecond = kSoundRate;
            format.bitsPerSample = 16;
            format.blockAlign = 4;
            format.bytesPerSecond = kSoundRate * 4;
            m_Sound = std::make_unique<CSound>(audio);
            // On failure Sound() returns null and the video still plays silent.
            if (!m_Sound->LoadPcm(format, std::move(bytes), path.c_str())) {
                m_Sound.reset();
            }
        }
        // The demuxer was read to the end for the sound: start the video again.
        av_seek_frame(m_Format, m_VideoStream, 0, AVSEEK_FLAG_BACKWARD);
    }
    return true;
}

// Reads the whole file through the shared demuxer, appending resampled samples to m_Pcm. The
// result reports only whether setup succeeded, not whether any sound was decoded; Open must seek
// the video back afterwards.
bool CVideoPlayer::Avi::DecodeAudio(int streamIndex) {
    AVStream* stream = m_Format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    SwrContext* resample = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    bool ok = context != nullptr && avcodec_parameters_to_context(context, stream->codecpar) >= 0 &&
              avcodec_open2(context, codec, nullptr) >= 0;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (ok) {
        // A stream without a channel layout is taken as mono so the resampler has an input layout.
        if (context->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&context->ch_layout, 1);
        }
        ok = swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_S16, kSoundRate,
                                 &context->ch_layout, context->sample_fmt, context->sample_rate, 0,
                                 nullptr) == 0 &&
             swr_init(resample) == 0;
    }
    // For each ready frame, room is reserved for the resampler's delay plus the new samples at the
    // output rate, rounded up: 1152 samples at 22050 Hz with no delay give 2304 stereo frames,
    // 4608 values. The vector is then trimmed to what was actually converted, and a negative
    // result counts as none.
    auto drain = [&]() {
        while (avcodec_receive_frame(context, decoded) == 0) {
            const int capacity = static_cast<int>(
                av_rescale_rnd(swr_get_delay(resample, context->sample_rate) + decoded->nb_samples,
                               kSoundRate, context->sample_rate, AV_ROUND_UP));
            const size_t at = m_Pcm.size();
            m_Pcm.resize(at + static_cast<size_t>(capacity) * 2);
            // Taken after the resize, which may move the vector's storage.
            uint8_t* out = reinterpret_cast<uint8_t*>(m_Pcm.data() + at);
            const int got = swr_convert(resample, &out, capacity,
                                        const_cast<const uint8_t**>(decoded->extended_data),
                                        decoded->nb_samples);
            m_Pcm.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
        }
    };
    if (ok) {
        // Stream -1 seeks the file itself, back past packets read while finding the stream info.
        av_seek_frame(m_Format, -1, 0, AVSEEK_FLAG_BACKWARD);
        while (av_read_frame(m_Format, packet) >= 0) {
            // Packets of other streams are dropped; a rejected packet is not drained.
            if (packet->stream_index == streamIndex && avcodec_send_packet(context, packet) == 0) {
                drain();
            }
            av_packet_unref(packet);
        }
        // A null packet puts the decoder into draining so the last drain collects the frames it
        // still holds.
        avcodec_send_packet(context, nullptr);
        drain();
    }
    av_frame_free(&decoded);
    av_packet_free(&packet);
    swr_free(&resample);
    avcodec_free_context(&context);
    return ok;
}

// Returns true for each frame produced and false at the decoder's end or when no scaler can be
// made.
bool CVideoPlayer::Avi::DecodeNext() {
    while (true) {
        const int rc = avcodec_receive_frame(m_Video, m_Frame);
        // With pictures off, frames after the first are only counted; the first is still converted
        // so `frame` holds a real picture.
        if (rc == 0 && m_HasFrame && g_VideoDevice.PicturesOff()) {
            // Frames nobody looks at are counted, not converted.
            av_frame_unref(m_Frame);
            ++m_Decoded;
            return true;
        }
        if (rc == 0) {
            // The cached context is reused while the source size and format stay the same; a
            // sequence of another size is scaled to the opened size.
            m_Scale =
                sws_getCachedContext(m_Scale, m_Frame->width, m_Frame->height,
                                     static_cast<AVPixelFormat>(m_Frame->format), width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (m_Scale == nullptr) {
                return false;
            }
            // BGRA is packed into one plane with pitch width × 4.
            uint8_t* planes[4] = {frame.data(), nullptr, nullptr, nullptr};
            int pitches[4] = {width * 4, 0, 0, 0};
            sws_scale(m_Scale, m_Frame->data, m_Frame->linesize, 0, m_Frame->height, planes,
                      pitches);
            av_frame_unref(m_Frame);
            ++m_Decoded;
            m_HasFrame = true;
            return true;
        }
        // After the flush packet the decoder ends with AVERROR_EOF; m_Eof also stops the loop on
        // any other error once the file is exhausted.
        if (rc == AVERROR_EOF || m_Eof) {
            return false;
        }
        // The decoder wants more: feed the next video packet, or flush at the end of the file.
        while (true) {
            // Any read failure counts as the end of the file and flushes the decoder.
            if (av_read_frame(m_Format, m_Packet) < 0) {
                m_Eof = true;
                avcodec_send_packet(m_Video, nullptr);
                break;
            }
            // One video packet is fed per pass; sound packets are skipped here because the track
            // was decoded in Open.
            const bool video = m_Packet->stream_index == m_VideoStream;
            if (video) {
                avcodec_send_packet(m_Video, m_Packet);
            }
            av_packet_unref(m_Packet);
            if (video) {
                break;
            }
        }
    }
}

bool CVideoPlayer::Avi::FetchFrame(int64_t wanted) {
    if (m_Length > 0 && wanted >= m_Length) {
        return false;
    }
    // With pictures off, nothing is decoded and the position is taken from the index; m_Counted
    // forces a restart before the next real decode.
    if (m_HasFrame && m_Length > 0 && g_VideoDevice.PicturesOff()) {
        // Frames nobody looks at: the stream's frame count says where the video stands.
        m_Counted = true;
        return true;
    }
    // Going back restarts: with m_Decoded 10 and 3 wanted, the file is sought to 0 and frames 0 to
    // 3 are decoded again, since decoding only runs forward.
    if (wanted < m_Decoded || m_Counted) {
        // Back to the start; also after counting without decoding, whose position is unknown.
        m_Counted = false;
        av_seek_frame(m_Format, m_VideoStream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_Video);
        m_Decoded = -1;
        m_Eof = false;
    }
    while (m_Decoded < wanted) {
        if (!DecodeNext()) {
            // If the header said 250 frames but decoding stopped after frame 199, the length
            // becomes 200, so later requests from 200 on fail at once.
            if (m_Length <= 0 || m_Decoded + 1 < m_Length) {
                m_Length = m_Decoded + 1;  // the file held fewer frames than it said
            }
            return false;
        }
    }
    return true;
}

// Without a sound track this does nothing; fromByte is passed on unchanged.
void CVideoPlayer::Avi::PlaySound(int32_t fromByte) {
    if (m_Sound) {
        m_Sound->PlayFrom(fromByte);
    }
}

void CVideoPlayer::Avi::StopSound() {
    if (m_Sound) {
        m_Sound->Stop();
    }
}

int32_t CVideoPlayer::Avi::SoundPosition() const {
    return m_Sound ? m_Sound->Position() : 0;
}

// Owned by this decoder; the pointer is invalid once it is destroyed.
const CSound* CVideoPlayer::Avi::Sound() const {
    return m_Sound.get();
}

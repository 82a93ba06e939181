// CVideoPlayer: opening, pacing and frame access shared by the MPEG and AVI decoders.
#include "engine/assets/VideoPlayer.h"
#include "engine/core/TextUtil.h"

#include <strings.h>

#include <cstring>

#include "engine/assets/VideoDecoders.h"
#include "engine/audio/Audio.h"
#include "engine/core/EngineClock.h"
#include "engine/video/VideoDevice.h"

namespace {

// Longest file name kept in fileName; longer paths are cut to their first 259 characters.
constexpr size_t kMaxFileName = 259;

}  // namespace

// AVI sound tracks then play through the engine's g_Audio.
CVideoPlayer::CVideoPlayer() : CVideoPlayer(g_Audio) {}

CVideoPlayer::CVideoPlayer(CAudio& audio) : m_Audio(audio) {}

CVideoPlayer::~CVideoPlayer() {
    Close();
}

bool CVideoPlayer::Open(const char* path, bool memoryMode) {
    if (path == nullptr) {
        return false;
    }
    open = false;
    const std::string name = path;
    Kind wanted = KIND_NONE;
    for (const char* ending : {".mpg", ".mpeg", ".m1v", ".m2v"}) {
        if (EndsWithNoCase(name, ending)) {
            wanted = KIND_MPEG;
        }
    }
    if (EndsWithNoCase(name, ".avi")) {
        wanted = KIND_AVI;
    }
    if (wanted == KIND_NONE) {
        return false;
    }
    Close();

    if (wanted == KIND_MPEG) {
        auto mpeg = std::make_unique<Mpeg>();
        if (!mpeg->OpenSource(name, memoryMode)) {
            return false;
        }
        m_Mpeg = std::move(mpeg);
        kind = KIND_MPEG;
        open = true;
        // This first Update runs before Play with `playing` false, so no picture counts as behind
        // and the first decoded picture is copied. A stream with no picture or no valid size fails
        // to open.
        Update();
        if (!newFrame || m_Mpeg->width <= 0) {
            Close();
            return false;
        }
        width = m_Mpeg->width;
        height = m_Mpeg->height;
    } else {
        auto avi = std::make_unique<Avi>();
        if (!avi->Open(name, !noAudio, m_Audio)) {
            return false;
        }
        m_Avi = std::move(avi);
        kind = KIND_AVI;
        width = m_Avi->width;
        height = m_Avi->height;
        open = true;
        // An AVI that yields no frame on this first Update is closed again.
        Update();
        if (!m_Avi->HasFrame()) {
            Close();
            return false;
        }
    }
    fileName = name.substr(0, kMaxFileName);
    return open;
}

void CVideoPlayer::Close() {
    m_Mpeg.reset();
    m_Avi.reset();
    kind = KIND_NONE;
    // loop, noAudio, savedSoundPosition, width, height and fileName keep their values.
    open = playing = resume = ended = newFrame = refreshRequested = false;
    frameCounter = 0;
}

void CVideoPlayer::Play() {
    if (!open || playing) {
        return;
    }
    ended = false;
    playing = true;
    frameCounter = 0;
    if (kind == KIND_MPEG) {
        // The timer counts one display period, 0.04 s at 25 frames a second, before UpdateMpeg
        // checks whether a picture is late.
        m_FrameTimer.Start(1.0f / static_cast<float>(m_DisplayRate));
    } else if (m_Avi) {
        // Without resume, an AVI starts over at frame 0 with its sound at position 0. With resume,
        // clock and index carry on, and the sound starts at savedSoundPosition.
        if (!resume) {
            m_Avi->clockMs = 0;
            m_Avi->index = 0;
        }
        m_Avi->lastTick = EngineClock::Now();
        m_Avi->PlaySound(resume ? savedSoundPosition : 0);
    }
    resume = false;
}

bool CVideoPlayer::Refresh() {
    // Update leaves this flag set unless the player is not open; Close clears it too.
    refreshRequested = true;
    return Update();
}

bool CVideoPlayer::Update() {
    newFrame = false;
    if (!open) {
        refreshRequested = false;
        return false;
    }
    return kind == KIND_MPEG ? UpdateMpeg() : UpdateAvi();
}

bool CVideoPlayer::UpdateMpeg() {
    const float period = 1.0f / static_cast<float>(m_DisplayRate);
    // Frames that are never drawn need no pixels; the first picture is always decoded so that
    // an opened video has a frame to show.
    m_Mpeg->SkipPictures(g_VideoDevice.PicturesOff() && !m_Mpeg->frame.empty());
    // Bounded: a stream that never yields a picture ends the update instead of spinning.
    for (int steps = 0; steps < 1'000'000; ++steps) {
        switch (m_Mpeg->Next()) {
            case Mpeg::END_OF_DATA:
                // Without loop, the update ends here and sets `ended`. With loop, the decoder
                // restarts at the start of the data and decoding continues in this same call.
                if (!loop) {
                    ended = true;
                    return false;
                }
                m_Mpeg->Restart();
                frameCounter = 0;
                break;
            case Mpeg::FRAME: {
                ++frameCounter;
                // Behind by more than a whole display period: drop this picture and catch up.
                const bool behind = playing && m_FrameTimer.GetRemaining() < -period;
                // The timer restarts for every picture, whether dropped or shown. Example at 25
                // frames a second: a period of 0.04 s with -0.05 s remaining counts as behind, so
                // the loop decodes the next picture.
                m_FrameTimer.Start(period);
                if (!behind) {
                    if (!m_Mpeg->SkippingPictures()) {
                        m_Mpeg->CopyFrame();
                    }
                    // A stream whose picture size changes carries on at the new size.
                    width = m_Mpeg->width;
                    height = m_Mpeg->height;
                    newFrame = true;
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return false;
}

bool CVideoPlayer::UpdateAvi() {
    Avi& avi = *m_Avi;
    if (playing) {
        const uint64_t now = EngineClock::Now();
        // Whole steps of 1,000,000 clock units count as milliseconds, and moving lastTick back
        // keeps the remainder. A gap of 2,500,000 adds 2 ms and leaves 500,000 for the next
        // update.
        avi.clockMs += (now - avi.lastTick) / 1'000'000ull;
        avi.lastTick = now - (now - avi.lastTick) % 1'000'000ull;
        // The frame index follows the clock: 1000 ms at 25 frames a second gives frame 25.
        avi.index = static_cast<int64_t>(avi.clockMs * avi.FramesPerSecond() / 1000.0);
    }
    if (!avi.FetchFrame(avi.index)) {
        // If the wanted frame cannot be fetched, looping rewinds clock, index and sound to the
        // start and fetches frame 0; otherwise the video is marked ended.
        if (loop) {
            avi.index = 0;
            avi.clockMs = 0;
            frameCounter = 0;
            if (playing) {
                avi.PlaySound(0);
            }
            avi.FetchFrame(0);
        } else {
            ended = true;
        }
    }
    frameCounter = static_cast<int32_t>(avi.index);
    // A paused AVI steps one frame per update instead of following the clock.
    if (!playing) {
        ++avi.index;
    }
    newFrame = avi.HasFrame();
    return newFrame;
}

const uint8_t* CVideoPlayer::GetFramePixels() const {
    if (!open || !newFrame) {
        return nullptr;
    }
    if (kind == KIND_MPEG && m_Mpeg) {
        return m_Mpeg->frame.data();
    }
    if (kind == KIND_AVI && m_Avi) {
        return m_Avi->frame.data();
    }
    return nullptr;
}

const CSound* CVideoPlayer::SoundTrack() const {
    return kind == KIND_AVI && m_Avi ? m_Avi->Sound() : nullptr;
}

// Four bytes a pixel with no row padding: a 320-pixel-wide frame has a pitch of 1280.
int32_t CVideoPlayer::GetFramePitch() const {
    return GetFramePixels() != nullptr ? width * 4 : 0;
}

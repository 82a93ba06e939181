/*
 * Loads WAV or MP3 assets and plays them through a CAudio device, keeping time by the engine clock
 * rather than by OpenAL. Load resolves the asset path and reads the bytes. A WAV goes through
 * ParseWav into LoadPcm, which makes one OpenAL buffer and source, or keeps the PCM for device
 * kind 3. An MP3 is handed to a CMp3Player, which streams it. Start records the start frame and
 * the engine time and then drives the output; Pause, Position, IsPlaying and HasEnded all derive
 * from FramesNow. Release frees the output and unregisters the sound, and both loaders call it
 * first.
 */
#include "engine/audio/Sound.h"

#include <AL/al.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/assets/ArchivePaths.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Mp3Player.h"
#include "engine/core/EngineClock.h"
#include "engine/core/TextUtil.h"

namespace {

// Maps channel count and sample width to an OpenAL format. 0 marks any other combination, which
// Load and LoadPcm reject as unplayable.
ALenum AlFormat(const SWaveFormat& format) {
    if (format.channels == 1) {
        return format.bitsPerSample == 8    ? AL_FORMAT_MONO8
               : format.bitsPerSample == 16 ? AL_FORMAT_MONO16
                                            : 0;
    }
    if (format.channels == 2) {
        return format.bitsPerSample == 8    ? AL_FORMAT_STEREO8
               : format.bitsPerSample == 16 ? AL_FORMAT_STEREO16
                                            : 0;
    }
    return 0;
}

// Bytes of one sample frame (every channel of one sample).
uint32_t FrameBytes(const SWaveFormat& format) {
    // For example, stereo 16-bit gives 2 * 2 = 4 bytes and 8-bit mono gives 1.
    return static_cast<uint32_t>(format.channels) * (format.bitsPerSample / 8u);
}

}  // namespace

CSound::CSound() : CSound(g_Audio) {}

CSound::CSound(CAudio& device) : m_Device(device) {}

CSound::~CSound() {
    Release();
}

bool CSound::Load(const char* name, const char* zipPassword) {
    // Release runs first, so a failed load leaves the sound empty and unregistered rather than
    // holding part of the old one.
    Release();
    if (name == nullptr) {
        return false;
    }
    std::string path = name;
    // The suffix is stripped before the path is used: "boom.wav(3D)" is read as "boom.wav" with
    // m_Is3D set.
    m_Is3D = EndsWithNoCase(path, k3DSuffix);
    if (m_Is3D) {
        path.resize(path.size() - strlen(k3DSuffix));
    }
    // A disk file of that name, an archive or zip member path, or else a member of the
    // default archive.
    if (FILE* probe = fopen(path.c_str(), "rb")) {
        fclose(probe);
    } else if (!ContainsNoCase(path, ".dpk::") && !ContainsNoCase(path, ".zip::")) {
        path = std::string(GetDefaultArchive()) + "::" + path;
    }

    Type type = TYPE_NONE;
    if (EndsWithNoCase(path, ".mp3")) {
        type = TYPE_MP3;
    } else if (EndsWithNoCase(path, ".wav")) {
        type = TYPE_WAV;
    } else {
        // Every failure after this point clears m_Is3D again, because Release has already run and
        // nothing else would reset it.
        m_Is3D = false;
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadAssetBytes(path, GetArchivePassword(), zipPassword, 512, bytes) || bytes.empty()) {
        m_Is3D = false;
        return false;
    }

    if (type == TYPE_MP3) {
        auto player = std::make_unique<CMp3Player>();
        // The player owns the bytes after the move. Its output is 16-bit, so the format is built
        // from its rate and channel count: 44100 Hz stereo gives blockAlign 4 and 176400 bytes per
        // second.
        if (!player->Open(std::move(bytes), m_Device.Mp3BufferMs())) {
            m_Is3D = false;
            return false;
        }
        m_Format = {};
        m_Format.formatTag = 1;
        m_Format.channels = static_cast<uint16_t>(player->Channels());
        m_Format.samplesPerSecond = static_cast<uint32_t>(player->SampleRate());
        m_Format.bitsPerSample = 16;
        m_Format.blockAlign = static_cast<uint16_t>(FrameBytes(m_Format));
        m_Format.bytesPerSecond = m_Format.samplesPerSecond * m_Format.blockAlign;
        m_Length = player->LengthFrames();
        m_Player = std::move(player);
        m_Type = TYPE_MP3;
    } else {
        SWaveData wave;
        if (!ParseWav(bytes, wave) || AlFormat(wave.format) == 0) {
            m_Is3D = false;
            return false;
        }
        // LoadPcm calls Release, which clears m_Is3D, so the flag is saved here and restored after
        // the call.
        const bool is3D = m_Is3D;
        // Only the data chunk is copied, dataSize bytes starting at dataOffset.
        if (!LoadPcm(wave.format,
                     std::vector<uint8_t>(
                         bytes.begin() + static_cast<ptrdiff_t>(wave.dataOffset),
                         bytes.begin() + static_cast<ptrdiff_t>(wave.dataOffset + wave.dataSize)),
                     name)) {
            return false;
        }
        m_Is3D = is3D;
        if (m_Source != 0) {
            // Only a mono 3D sound with a listener is placed in the scene; everything else plays
            // at the listener.
            const bool positioned = m_Is3D && m_Format.channels == 1 && m_Device.HasListener();
            alSourcei(m_Source, AL_SOURCE_RELATIVE, positioned ? AL_FALSE : AL_TRUE);
        }
        // LoadPcm has already set the name and registered the sound, so the WAV path returns
        // before the MP3 steps below.
        return true;
    }
    // Only MP3s reach this point. Registration pairs with the Unregister in Release, which keys
    // off m_Type.
    m_Name = name;
    m_Device.Register(this);
    return true;
}

bool CSound::LoadPcm(const SWaveFormat& format, std::vector<uint8_t> pcm, const char* name) {
    Release();
    // Unplayable formats, a zero rate and empty PCM are rejected before anything is kept.
    if (AlFormat(format) == 0 || format.samplesPerSecond == 0 || pcm.empty()) {
        return false;
    }
    m_Format = format;
    // blockAlign is recomputed from channels and bits instead of being trusted from the header.
    // Trailing bytes short of a frame are dropped: 10 bytes of stereo 16-bit give 2 frames and 8
    // kept bytes.
    m_Format.blockAlign = static_cast<uint16_t>(FrameBytes(format));
    m_Length = static_cast<int64_t>(pcm.size() / m_Format.blockAlign);
    if (m_Length == 0) {
        return false;
    }
    pcm.resize(static_cast<size_t>(m_Length) * m_Format.blockAlign);
    // The wave-out kind opens its output only when a sound plays; without a device nothing is
    // kept but the sound's length.
    if (m_Device.Kind() == 3) {
        m_Data = std::move(pcm);
    } else if (m_Device.Kind() != 0) {
        if (m_Device.Output() == nullptr || !MakeSource(pcm.data(), pcm.size())) {
            return false;
        }
    }
    m_Type = TYPE_WAV;
    m_Name = name != nullptr ? name : "";
    m_Device.Register(this);
    return true;
}

bool CSound::MakeSource(const uint8_t* pcm, size_t size) {
    // Clears any earlier error so that the single check after the three calls sees only their
    // errors.
    alGetError();
    alGenBuffers(1, &m_Buffer);
    alBufferData(m_Buffer, AlFormat(m_Format), pcm, static_cast<ALsizei>(size),
                 static_cast<ALsizei>(m_Format.samplesPerSecond));
    alGenSources(1, &m_Source);
    // On failure, whichever handle was made is deleted and both are zeroed. m_Source then stays 0,
    // and for the kept-PCM kind Start tries MakeSource again on the next play.
    if (alGetError() != AL_NO_ERROR) {
        if (m_Source != 0) {
            alDeleteSources(1, &m_Source);
        }
        if (m_Buffer != 0) {
            alDeleteBuffers(1, &m_Buffer);
        }
        m_Source = m_Buffer = 0;
        return false;
    }
    alSourcei(m_Source, AL_BUFFER, static_cast<ALint>(m_Buffer));
    // The source is relative and at the origin, so it plays at the listener until Load decides it
    // is positioned.
    alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return true;
}

// A stopped or paused sound reports its saved frame. A running one counts elapsed engine time
// times rate over the clock frequency, in 128 bits so the product cannot overflow: 0.5 s at 44100
// Hz adds 22050 to m_StartFrame. The result is not wrapped for loops; callers take it modulo
// m_Length.
int64_t CSound::FramesNow() const {
    if (!m_Running || m_Paused) {
        return m_SavedFrame;
    }
    const uint64_t now = EngineClock::Now();
    // A clock reading earlier than m_StartNs counts as zero elapsed time.
    const uint64_t elapsed = now > m_StartNs ? now - m_StartNs : 0;
    const auto frames = static_cast<unsigned __int128>(elapsed) * m_Format.samplesPerSecond /
                        EngineClock::kFrequency;
    return m_StartFrame + static_cast<int64_t>(frames);
}

bool CSound::Start(int64_t frame) {
    if (m_Type == TYPE_NONE) {
        return false;
    }
    // The frame is clamped into 0..m_Length. The timing is set before the output is touched, so
    // queries work even when nothing is heard.
    frame = std::clamp<int64_t>(frame, 0, m_Length);
    m_Running = true;
    m_Paused = false;
    m_StartNs = EngineClock::Now();
    m_StartFrame = frame;
    m_SavedFrame = 0;
    StopOutput();
    if (frame >= m_Length) {
        return true;  // started at its end: nothing to hear
    }
    if (m_Type == TYPE_MP3) {
        if (m_Device.Output() != nullptr) {
            m_Player->Start(frame, m_Loop);
        }
        return true;
    }
    // For the kept-PCM kind, the buffer and source are made on the first play, once an output
    // exists.
    if (m_Source == 0 && !m_Data.empty() && m_Device.Output() != nullptr) {
        MakeSource(m_Data.data(), m_Data.size());
    }
    if (m_Source != 0) {
        alSourceStop(m_Source);
        alSourcei(m_Source, AL_LOOPING, m_Loop ? AL_TRUE : AL_FALSE);
        // The offset is in bytes: frame 1000 of stereo 16-bit is byte 4000.
        alSourcei(m_Source, AL_BYTE_OFFSET, static_cast<ALint>(frame * m_Format.blockAlign));
        alSourcePlay(m_Source);
    }
    return true;
}

bool CSound::Play() {
    // A paused sound resumes from its saved frame; any other sound, including a playing one,
    // restarts at 0. m_Loop is left as it is; only Stop and PlayFrom clear it.
    return Start(m_Paused ? m_SavedFrame : 0);
}

bool CSound::PlayLooped() {
    m_Loop = true;
    return Play();
}

bool CSound::PlayFrom(int32_t byteOffset) {
    m_Loop = false;
    const uint32_t frameBytes = std::max<uint32_t>(m_Format.blockAlign, 1);
    // The byte offset becomes a frame by integer division, with negative offsets taken as 0: byte
    // 4002 in stereo 16-bit is frame 1000. The max with 1 keeps an unloaded sound from dividing by
    // zero.
    return Start(std::max(byteOffset, 0) / static_cast<int64_t>(frameBytes));
}

bool CSound::Pause() {
    if (!IsPlaying()) {
        return false;
    }
    const int64_t frames = FramesNow();
    // A looped sound saves its place within the current pass, so frame 250 of a 100-frame loop
    // saves 50. Any other sound is capped at its length.
    m_SavedFrame = m_Loop && m_Length > 0 ? frames % m_Length : std::min(frames, m_Length);
    m_Paused = true;
    StopOutput();
    return true;
}

bool CSound::Stop() {
    m_Loop = false;
    m_Paused = false;
    m_Running = false;
    m_SavedFrame = 0;
    StopOutput();
    // Returns whether a sound was loaded; the stop happens either way.
    return m_Type != TYPE_NONE;
}

void CSound::StopOutput() {
    if (m_Source != 0) {
        alSourceStop(m_Source);
    }
    if (m_Player) {
        m_Player->Stop();
    }
}

bool CSound::IsPlaying() const {
    // Judged by the clock, not by the source: a non-looped sound stops counting as playing once
    // FramesNow reaches m_Length, whatever the output is doing.
    return m_Type != TYPE_NONE && m_Running && !m_Paused && (m_Loop || FramesNow() < m_Length);
}

bool CSound::HasEnded() const {
    // The mirror of IsPlaying for a running, non-looped sound. Stop and Pause clear it by changing
    // m_Running or m_Paused, and Start clears it by moving the start time.
    return m_Type != TYPE_NONE && m_Running && !m_Paused && !m_Loop && FramesNow() >= m_Length;
}

int32_t CSound::Position() const {
    // Returns zero for no sound or a zero length, which also keeps the modulo below from dividing
    // by zero.
    if (m_Type == TYPE_NONE || m_Length <= 0) {
        return 0;
    }
    const int64_t frames = FramesNow();
    const int64_t frame = m_Loop ? frames % m_Length : std::min(frames, m_Length);
    // Bytes are frames times blockAlign; for an MP3 this counts decoded 16-bit PCM.
    return static_cast<int32_t>(frame * m_Format.blockAlign);
}

double CSound::LengthSeconds() const {
    return m_Format.samplesPerSecond != 0
               ? static_cast<double>(m_Length) / static_cast<double>(m_Format.samplesPerSecond)
               : 0.0;
}

bool CSound::IsSilent() const {
    return m_Type == TYPE_NONE || m_Device.Kind() == 0;
}

void CSound::Pump() {
    // Only a running, unpaused MP3 is fed; Pause has already stopped the player through
    // StopOutput.
    if (m_Player && m_Running && !m_Paused) {
        m_Player->Pump();
    }
}

void CSound::Release() {
    // Read before m_Type is cleared, because only a loaded sound was registered and needs
    // unregistering.
    const bool registered = m_Type != TYPE_NONE;
    StopOutput();
    // The player is stopped and destroyed before the WAV source and buffer are deleted; either
    // part may be empty.
    m_Player.reset();
    if (m_Source != 0) {
        alDeleteSources(1, &m_Source);
        m_Source = 0;
    }
    if (m_Buffer != 0) {
        alDeleteBuffers(1, &m_Buffer);
        m_Buffer = 0;
    }
    m_Data.clear();
    m_Type = TYPE_NONE;
    m_Running = false;
    m_Paused = false;
    m_Is3D = false;
    m_Length = 0;
    m_SavedFrame = 0;
    if (registered) {
        m_Device.Unregister(this);
    }
}

#include "engine/audio/Sound.h"
#include "engine/core/TextUtil.h"

#include <AL/al.h>
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/assets/ArchivePaths.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Mp3Player.h"
#include "engine/audio/OpenAlOutput.h"
#include "engine/core/Eng.h"

namespace {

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

}  // namespace

CSound::CSound() : CSound(g_Audio) {}

CSound::CSound(CAudio& device) : m_Device(device) {}

CSound::~CSound() {
    Release();
}

bool CSound::Load(const char* name, const char* zipPassword) {
    Release();
    if (m_Device.Kind() < 1 || m_Device.Kind() > 3) {
        CEng::ReportError("CAudio", "Invalid requested driver");
        return false;
    }
    if (name == nullptr) {
        return false;
    }
    std::string path = name;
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
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadAssetBytes(path, GetArchivePassword(), zipPassword, 512, bytes) || bytes.empty()) {
        return false;
    }

    if (type == TYPE_MP3) {
        auto player = std::make_unique<CMp3Player>();
        if (m_Device.Output() == nullptr ||
            !player->Open(std::move(bytes), m_Device.Mp3BufferMs())) {
            return false;
        }
        m_Player = std::move(player);
    } else {
        SWaveData wave;
        if (!ParseWav(bytes, wave) || AlFormat(wave.format) == 0) {
            return false;
        }
        m_Format = wave.format;
        const uint8_t* pcm = bytes.data() + wave.dataOffset;
        if (m_Device.Kind() == 3) {
            m_Data.assign(pcm, pcm + wave.dataSize);
        } else {
            if (m_Device.Output() == nullptr) {
                return false;
            }
            alGetError();
            alGenBuffers(1, &m_Buffer);
            alBufferData(m_Buffer, AlFormat(m_Format), pcm, static_cast<ALsizei>(wave.dataSize),
                         static_cast<ALsizei>(m_Format.samplesPerSecond));
            alGenSources(1, &m_Source);
            if (alGetError() != AL_NO_ERROR) {
                Release();
                return false;
            }
            alSourcei(m_Source, AL_BUFFER, static_cast<ALint>(m_Buffer));
            // Only a mono 3D sound with a listener is placed in the scene; everything else plays
            // at the listener.
            const bool positioned = m_Is3D && m_Format.channels == 1 && m_Device.HasListener();
            alSourcei(m_Source, AL_SOURCE_RELATIVE, positioned ? AL_FALSE : AL_TRUE);
            alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        }
    }
    m_Type = type;
    m_Name = name;
    m_Device.Register(this);
    return true;
}

bool CSound::Play() {
    if (m_Type == TYPE_MP3) {
        if (m_Player->IsPaused()) {
            return m_Player->Resume();
        }
        return m_Player->Play(m_Loop.load());
    }
    if (m_Type != TYPE_WAV) {
        return false;
    }
    if (m_Device.Kind() == 3) {
        StopWaveOut();
        if (m_Device.Output() == nullptr) {
            return false;
        }
        m_Playing = true;
        m_Started = false;
        m_WaveOut = std::thread(&CSound::WaveOutThread, this);
        // Returns once the sound is audible, as a device-backed sound would.
        while (!m_Started.load()) {
            std::this_thread::yield();
        }
        return true;
    }
    alSourceStop(m_Source);
    const ALint offset = m_Paused ? m_SavedPosition : 0;
    m_Paused = false;
    alSourcei(m_Source, AL_BYTE_OFFSET, offset);
    alSourcei(m_Source, AL_LOOPING, m_Loop.load() ? AL_TRUE : AL_FALSE);
    alSourcePlay(m_Source);
    return true;
}

bool CSound::PlayLooped() {
    m_Loop = true;
    return Play();
}

bool CSound::Stop() {
    m_Loop = false;
    m_Paused = false;
    switch (m_Type) {
        case TYPE_MP3:
            m_Player->Stop();
            return true;
        case TYPE_WAV:
            if (m_Device.Kind() == 3) {
                StopWaveOut();
            } else {
                alSourceStop(m_Source);
            }
            return true;
        default:
            return false;
    }
}

bool CSound::IsPlaying() const {
    if (m_Type == TYPE_MP3) {
        return m_Player->IsPlaying();
    }
    if (m_Type != TYPE_WAV || m_Paused) {
        return false;
    }
    if (m_Device.Kind() == 3) {
        return m_Playing.load();
    }
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Plays the PCM once per pass on a source of its own; passes repeat while looping and until the
// main thread clears the playing flag.
void CSound::WaveOutThread() {
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AlFormat(m_Format), m_Data.data(), static_cast<ALsizei>(m_Data.size()),
                 static_cast<ALsizei>(m_Format.samplesPerSecond));
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    do {
        alSourcePlay(source);
        m_Started = true;
        ALint state = AL_PLAYING;
        while (m_Playing.load() && state == AL_PLAYING) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            alGetSourcei(source, AL_SOURCE_STATE, &state);
        }
    } while (m_Loop.load() && m_Playing.load());
    alSourceStop(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    m_Playing = false;
}

void CSound::StopWaveOut() {
    m_Playing = false;
    if (m_WaveOut.joinable()) {
        m_WaveOut.join();
    }
}

void CSound::Release() {
    StopWaveOut();
    m_Player.reset();
    if (m_Source != 0) {
        alSourceStop(m_Source);
        alDeleteSources(1, &m_Source);
        m_Source = 0;
    }
    if (m_Buffer != 0) {
        alDeleteBuffers(1, &m_Buffer);
        m_Buffer = 0;
    }
    m_Data.clear();
    m_Type = TYPE_NONE;
    m_Paused = false;
    m_Is3D = false;
    m_Device.Unregister(this);
}

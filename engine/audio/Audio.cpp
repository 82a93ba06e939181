/*
 * Creates and owns the engine's sound output and the list of loaded sounds. Kinds 1 and 2 open an
 * OpenAL output at creation, and kind 1 also sets up the listener. Kind 3 waits to open its output
 * until Output is first called, using the loopback choice stored at creation. Pump feeds the
 * registered sounds each frame, and Close releases them and drops the output.
 */
#include "engine/audio/Audio.h"

#include <AL/al.h>

#include <algorithm>

#include "engine/audio/OpenAlOutput.h"
#include "engine/audio/Sound.h"
#include "engine/core/ConsoleSink.h"
#include "engine/core/Eng.h"
#include "engine/video/VideoDevice.h"

CAudio g_Audio;

namespace {
// The smallest positive float: positions in the game's units are practically at the listener.
constexpr float kDistanceFactor = 1.1754944e-38f;
}  // namespace

CAudio::CAudio() = default;

CAudio::~CAudio() {
    Close();
}

bool CAudio::Create(int32_t kind) {
    return CreateOn(kind, false);
}

bool CAudio::CreateLoopback(int32_t kind) {
    return CreateOn(kind, true);
}

bool CAudio::CreateOn(int32_t kind, bool loopback) {
    if (kind < 1 || kind > 3) {
        CEng::ReportError("CAudio", "Invalid requested driver");
        return false;
    }
    // A second Create of kind 1 or 2 fails while an output exists; kind 3 is not refused here.
    if ((kind == 1 || kind == 2) && m_Output) {
        return false;
    }
    m_Loopback = loopback;
    if (kind == 3) {
        m_Kind = 3;
        m_Name = "WinMultiMedia";
        m_HasListener = false;
    } else {
        m_Output = loopback ? COpenAlOutput::OpenLoopback() : COpenAlOutput::OpenDefault();
        if (!m_Output) {
            return false;
        }
        m_HasListener = kind == 1;
        if (m_HasListener) {
            alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
            alDopplerFactor(1.0f);
        }
        m_Kind = m_HasListener ? 1 : 2;
        m_Name = m_HasListener ? "DirectSound3D" : "DirectSound";
    }
    if (this == &g_Audio) {
        // The engine's sound device is pumped by the engine's frame cycle.
        g_VideoDevice.SetFrameService(&g_Audio, [] { g_Audio.Pump(); });
    }
    ConsolePrint("Audio device, %s.", m_Name);
    return true;
}

void CAudio::Close() {
    // Sounds unregister themselves as they are released.
    while (!m_Sounds.empty()) {
        // Each pass releases the last sound, whose removal from m_Sounds lets the loop end once
        // every sound is gone.
        m_Sounds.back()->Release();
    }
    m_Output.reset();
    m_Kind = 0;
    m_Name = "";
    m_HasListener = false;
}

void CAudio::SetListenerPosition(float x, float y, float z) {
    if (m_Kind == 1 && m_HasListener && m_Output) {
        // With a scale near the smallest float, a position of 1000 units is passed as about
        // 1.2e-35.
        alListener3f(AL_POSITION, x * kDistanceFactor, y * kDistanceFactor, z * kDistanceFactor);
    }
}

COpenAlOutput* CAudio::Output() {
    if (!m_Output && m_Kind == 3) {
        m_Output = m_Loopback ? COpenAlOutput::OpenLoopback() : COpenAlOutput::OpenDefault();
    }
    return m_Output.get();
}

std::vector<int16_t> CAudio::Render(int frames) {
    COpenAlOutput* output = Output();
    return output != nullptr ? output->Render(frames) : std::vector<int16_t>{};
}

void CAudio::Pump() {
    for (CSound* sound : m_Sounds) {
        sound->Pump();
    }
}

void CAudio::Register(CSound* sound) {
    // Duplicates are ignored, so a sound is pumped once a frame however often it registers.
    if (std::find(m_Sounds.begin(), m_Sounds.end(), sound) == m_Sounds.end()) {
        m_Sounds.push_back(sound);
    }
}

void CAudio::Unregister(CSound* sound) {
    // Removes every entry equal to `sound`; a sound that was never registered changes nothing.
    std::erase(m_Sounds, sound);
}

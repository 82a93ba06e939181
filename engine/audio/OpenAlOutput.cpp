/*
 * Opens an OpenAL device and context and makes the context current for the process. OpenDefault
 * uses the system's device. OpenLoopback looks up the loopback extension's entry points at run
 * time, opens a loopback device, and asks for a stereo 16-bit context at kLoopbackRate so that
 * Render can pull mixed frames on demand. Each factory gives a new output its device and context,
 * then calls MakeCurrent. The destructor detaches the context if it is current, destroys it and
 * closes the device.
 */
#include "engine/audio/OpenAlOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace {

// Extension functions are fetched through alcGetProcAddress with a null device. A null result
// means this OpenAL has no loopback extension.
LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen() {
    return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

LPALCRENDERSAMPLESSOFT RenderSamples() {
    return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}

}  // namespace

std::unique_ptr<COpenAlOutput> COpenAlOutput::OpenDefault() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr) {
        alcCloseDevice(device);
        return nullptr;
    }
    std::unique_ptr<COpenAlOutput> output(new COpenAlOutput);
    output->m_Device = device;
    output->m_Context = context;
    output->MakeCurrent();
    return output;
}

std::unique_ptr<COpenAlOutput> COpenAlOutput::OpenLoopback() {
    const auto open = LoopbackOpen();
    // Both entry points are checked before anything is opened, so Render can call RenderSamples()
    // without a null check once m_Loopback is set.
    if (open == nullptr || RenderSamples() == nullptr) {
        return nullptr;
    }
    ALCdevice* device = open(nullptr);
    if (device == nullptr) {
        return nullptr;
    }
    // The zero-terminated attribute pairs fix the format Render writes, so a buffer of frames * 2
    // int16 values matches what the device produces.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 kLoopbackRate,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr) {
        alcCloseDevice(device);
        return nullptr;
    }
    std::unique_ptr<COpenAlOutput> output(new COpenAlOutput);
    output->m_Device = device;
    output->m_Context = context;
    output->m_Loopback = true;
    output->MakeCurrent();
    return output;
}

COpenAlOutput::~COpenAlOutput() {
    // The context is detached first so that it is no longer current when it is destroyed.
    if (alcGetCurrentContext() == static_cast<ALCcontext*>(m_Context)) {
        alcMakeContextCurrent(nullptr);
    }
    alcDestroyContext(static_cast<ALCcontext*>(m_Context));
    alcCloseDevice(static_cast<ALCdevice*>(m_Device));
}

void COpenAlOutput::MakeCurrent() {
    alcMakeContextCurrent(static_cast<ALCcontext*>(m_Context));
}

std::vector<int16_t> COpenAlOutput::Render(int frames) {
    // The buffer is sized and zero-filled up front, so a default output or a zero count returns
    // silence. For example, 3 frames give six zero samples.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    if (m_Loopback && frames > 0) {
        RenderSamples()(static_cast<ALCdevice*>(m_Device), samples.data(), frames);
    }
    return samples;
}

// CAudio: the engine's sound device; CSound (Sound.h) is one loaded sound.
//
// Kinds: 1 "DirectSound3D" (with a 3D listener that follows the camera), 2 "DirectSound", and
// 3 "WinMultiMedia" (no output opened until a sound plays). On this platform every kind plays
// through OpenAL Soft. With no sound card the device cannot be created: Create fails, sounds
// still load as silent sounds that keep time, and the game goes on without a sound.
//
// Nothing here runs on a thread of its own: Pump, once a frame on the main thread, keeps the
// streamed sounds fed. The engine's g_Audio is pumped by g_VideoDevice's frame cycle once it is
// created; other devices (tests) call Pump themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class COpenAlOutput;
class CSound;

class CAudio {
public:
    static constexpr int32_t kDefaultMp3BufferMs = 5000;

    CAudio();
    ~CAudio();
    CAudio(const CAudio&) = delete;
    CAudio& operator=(const CAudio&) = delete;

    // Creates the device of the given kind (1-3); false and "Invalid requested driver" otherwise.
    bool Create(int32_t kind);
    // Creates the device on a loopback output that renders only when asked (tests).
    bool CreateLoopback(int32_t kind);
    // Releases every registered sound and the device.
    void Close();

    int32_t Kind() const { return m_Kind; }
    const char* Name() const { return m_Name; }
    bool HasListener() const { return m_HasListener; }
    int32_t Mp3BufferMs() const { return m_Mp3BufferMs; }

    // Moves the 3D listener (kind 1 only), scaled by the distance factor.
    void SetListenerPosition(float x, float y, float z);

    // The output every sound plays through; created on demand for kind 3. Null when none.
    COpenAlOutput* Output();
    // Loopback only: mixes `frames` stereo frames of everything playing.
    std::vector<int16_t> Render(int frames);

    // Feeds every streamed sound's output; the frame cycle calls it once a frame.
    void Pump();

    void Register(CSound* sound);
    void Unregister(CSound* sound);
    size_t SoundCount() const { return m_Sounds.size(); }

private:
    bool CreateOn(int32_t kind, bool loopback);

    std::unique_ptr<COpenAlOutput> m_Output;
    bool m_Loopback = false;
    bool m_HasListener = false;
    int32_t m_Mp3BufferMs = kDefaultMp3BufferMs;
    int32_t m_Kind = 0;
    const char* m_Name = "";
    std::vector<CSound*> m_Sounds;
};

// The engine's sound device.
extern CAudio g_Audio;

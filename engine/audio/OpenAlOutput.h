// The sound output on OpenAL Soft: one device and context, current for the whole process.
//
// The default output opens the system's device (fails without a sound card). The loopback
// output renders on demand into memory: tests use it to hear exactly what was played.
// Only engine/audio includes OpenAL headers; this header does not.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class COpenAlOutput {
public:
    static constexpr int kLoopbackRate = 44100;

    // The system's default device; null when none can be opened.
    static std::unique_ptr<COpenAlOutput> OpenDefault();
    // A device that renders only when asked, at 44100 Hz, stereo, 16-bit.
    static std::unique_ptr<COpenAlOutput> OpenLoopback();

    ~COpenAlOutput();
    COpenAlOutput(const COpenAlOutput&) = delete;
    COpenAlOutput& operator=(const COpenAlOutput&) = delete;

    bool IsLoopback() const { return m_Loopback; }
    // Loopback only: mixes `frames` stereo frames of everything playing (interleaved L, R).
    std::vector<int16_t> Render(int frames);

    // Makes this output's context current (every OpenAL call goes to it).
    void MakeCurrent();

private:
    COpenAlOutput() = default;
    void* m_Device = nullptr;
    void* m_Context = nullptr;
    bool m_Loopback = false;
};

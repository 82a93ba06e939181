// CTimer: stopwatch and countdown in one, on the engine clock (real or virtual time).
//
// Every delay, animation step, answer time limit and polling interval of the game is a CTimer
// tested once a frame; nothing blocks on it.
#pragma once

#include <cstdint>

class CTimer {
public:
    // A negative period stands for this many seconds: practically forever.
    static constexpr float kForever = 999999.875f;

    CTimer();

    // Arms the countdown: deadline = now + seconds; `repeats` more re-arms after it ends.
    void Start(float seconds, int32_t repeats = 0, bool running = true);

    // True when running and now is strictly past the deadline; re-arms while repeats remain.
    bool HasElapsed();

    // Seconds since the last Start (re-arming does not move the start).
    float GetElapsed() const;

    // Seconds until the deadline; negative once it has passed.
    float GetRemaining() const;

    bool IsStopped() const { return m_Stopped; }
    int32_t GetRepeats() const { return m_Repeats; }
    float GetPeriod() const { return m_Period; }

private:
    uint64_t m_Frequency;
    uint64_t m_Deadline;
    uint64_t m_Start;
    int32_t m_Repeats = 0;
    float m_Period = 0.0f;
    bool m_Stopped = false;
};

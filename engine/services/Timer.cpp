// CTimer on the engine clock. Counts are nanoseconds; periods are taken to the microsecond.
#include "engine/services/Timer.h"

#include <cmath>

#include "engine/core/EngineClock.h"

namespace {

// A float period carries noise below the microsecond (0.7f is 699,999,988 ns): without it a
// period of whole frames ends exactly on a frame of the virtual clock, for every length alike.
uint64_t PeriodCounts(float seconds, uint64_t frequency) {
    const auto micros = static_cast<uint64_t>(std::llround(static_cast<double>(seconds) * 1e6));
    return micros * (frequency / 1'000'000ull);
}

}  // namespace

CTimer::CTimer() : m_Frequency(EngineClock::kFrequency) {
    m_Start = m_Deadline = EngineClock::Now();
}

void CTimer::Start(float seconds, int32_t repeats, bool running) {
    if (seconds < 0.0f) {
        seconds = kForever;
    }
    const uint64_t now = EngineClock::Now();
    m_Period = seconds;
    m_Repeats = repeats;
    m_Deadline = now + PeriodCounts(seconds, m_Frequency);
    m_Start = now;
    m_Stopped = !running;
}

bool CTimer::HasElapsed() {
    if (m_Stopped) {
        return false;
    }
    const uint64_t now = EngineClock::Now();
    if (now <= m_Deadline) {
        return false;
    }
    if (m_Repeats != 0) {
        m_Deadline = now + PeriodCounts(m_Period, m_Frequency);
        --m_Repeats;
    }
    return true;
}

float CTimer::GetElapsed() const {
    const int64_t counts = static_cast<int64_t>(EngineClock::Now() - m_Start);
    return static_cast<float>(static_cast<double>(counts) / m_Frequency);
}

float CTimer::GetRemaining() const {
    const int64_t counts = static_cast<int64_t>(m_Deadline - EngineClock::Now());
    return static_cast<float>(static_cast<double>(counts) / m_Frequency);
}

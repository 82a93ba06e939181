// The engine clock: the one source of time for timers, frame pacing and tick counts.
//
// By default it reads the system's monotonic clock. A test or a simulation switches it to
// virtual time, where time stands still until it is advanced explicitly and a sleep advances
// it instead of waiting, so whole games can run faster than real time and repeat exactly.
// Calendar dates (error log, marker file, high scores) do not come from here.
#pragma once

#include <cstdint>

namespace EngineClock {

// Counts per second of Now(): nanoseconds.
inline constexpr uint64_t kFrequency = 1'000'000'000ull;

// Current time in nanoseconds since an arbitrary start. In real time, while the clock is held,
// the instant it is held at.
uint64_t Now();

// The system's monotonic clock, held or not: for pacing frames and measuring real work, never
// for anything that decides a game.
uint64_t MonotonicNow();

// Current time in milliseconds, wrapping like a 32-bit tick count.
uint32_t TickCount();

// Waits the given number of nanoseconds (real time) or advances the virtual clock by it.
void Sleep(uint64_t nanoseconds);

// Yields the processor once; in virtual time it also advances the clock by one millisecond so
// that polling loops waiting for time to pass make progress.
void Yield();

// Switches to virtual time starting at `start` nanoseconds.
void UseVirtualTime(uint64_t start = 1'000'000'000ull);

// Switches back to the monotonic clock.
void UseRealTime();

bool IsVirtual();

// Holds real time at `nanoseconds` (a MonotonicNow reading) until the next Hold or Release: the
// frame loop holds it at each frame's time, so that everything a frame does sees one instant
// however long its work takes, and a record of the frames' times and input repeats the game.
// Ignored in virtual time; switching to virtual time releases it.
void Hold(uint64_t nanoseconds);
void Release();
bool IsHeld();

// Moves virtual time forward; ignored in real time.
void Advance(uint64_t nanoseconds);

// Advances virtual time by whole seconds given as a double (tests read better this way).
void AdvanceSeconds(double seconds);

}  // namespace EngineClock

// Engine clock: monotonic real time or explicitly advanced virtual time.
#include "engine/core/EngineClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace EngineClock {
namespace {

// While set, Now, Sleep, Yield and Advance work on g_virtualNow only, and the hold below is
// ignored; switching to virtual time never touches the real clock.
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{0};
std::atomic<bool> g_held{false};
std::atomic<uint64_t> g_heldAt{0};

// steady_clock never goes backwards, so differences between readings stay non-negative even if the
// system date changes.
uint64_t RealNow() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

uint64_t Now() {
    // Virtual time takes precedence over a hold, so a hold left over from real time cannot freeze
    // a virtual run.
    if (g_virtual.load()) {
        return g_virtualNow.load();
    }
    return g_held.load() ? g_heldAt.load() : RealNow();
}

uint64_t MonotonicNow() {
    return RealNow();
}

void Hold(uint64_t nanoseconds) {
    if (g_virtual.load()) {
        return;
    }
    g_heldAt.store(nanoseconds);
    g_held.store(true);
}

void Release() {
    g_held.store(false);
}

bool IsHeld() {
    return !g_virtual.load() && g_held.load();
}

// Milliseconds truncated, then cut to 32 bits: 5,000,000,123 ns gives 5000, and the count wraps to
// 0 about every 49.7 days of clock time.
uint32_t TickCount() {
    return static_cast<uint32_t>(Now() / 1'000'000ull);
}

void Sleep(uint64_t nanoseconds) {
    if (g_virtual.load()) {
        g_virtualNow.fetch_add(nanoseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

void Yield() {
    if (g_virtual.load()) {
        // One millisecond per yield matches TickCount's resolution, so a loop polling TickCount
        // sees it change after one yield.
        g_virtualNow.fetch_add(1'000'000ull);
    }
    std::this_thread::yield();
}

// The start is stored before the flag, so a reader that sees virtual time also sees the new start;
// any hold is cleared.
void UseVirtualTime(uint64_t start) {
    g_virtualNow.store(start);
    g_virtual.store(true);
    g_held.store(false);
}

void UseRealTime() {
    g_virtual.store(false);
}

bool IsVirtual() {
    return g_virtual.load();
}

void Advance(uint64_t nanoseconds) {
    if (g_virtual.load()) {
        g_virtualNow.fetch_add(nanoseconds);
    }
}

void AdvanceSeconds(double seconds) {
    if (seconds > 0) {
        // Rounds to the nearest nanosecond: 0.25 s advances 250,000,000 ns. Zero, negative and NaN
        // seconds fail the test and advance nothing.
        Advance(static_cast<uint64_t>(seconds * 1e9 + 0.5));
    }
}

}  // namespace EngineClock

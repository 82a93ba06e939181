/*
 * Checks CTimer against EngineClock on virtual time, where the clock moves only when a test
 * advances it, so each deadline can be hit to the nanosecond. The fixture switches to virtual time
 * before each test and back to real time after it. The cases cover repeating re-arms, the strict
 * deadline, a stopped timer, a negative period and a fresh timer. The last test checks that Sleep
 * advances the virtual clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <utility>

#include "engine/core/EngineClock.h"
#include "engine/services/Timer.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { EngineClock::UseVirtualTime(); }
    // Restoring real time here keeps the virtual clock from leaking into later tests, such as the
    // clock test below that sets its own mode.
    void TearDown() override { EngineClock::UseRealTime(); }
};

TEST_F(TimerTest, RepeatsReArmTwiceThenStayElapsed) {
    CTimer timer;
    // A 0.5 s period with two repeats: the first elapse comes at 0.51 s and drops the repeats to
    // 1, the next at 1.02 s drops them to 0, and from 1.53 s on the timer reports elapsed on every
    // poll.
    timer.Start(0.5f, 2, true);
    struct Step {
        double advance;
        bool elapsed;
        int repeatsAfter;
    };
    // Polled every 0.1 s: true at ~0.5 s, ~1.0 s (re-armed twice), then from ~1.5 s on.
    const Step steps[] = {{0.4, false, 2}, {0.11, true, 1}, {0.4, false, 1}, {0.11, true, 0},
                          {0.4, false, 0}, {0.11, true, 0}, {0.1, true, 0},  {5.0, true, 0}};
    double t = 0;
    for (const Step& s : steps) {
        EngineClock::AdvanceSeconds(s.advance);
        t += s.advance;
        EXPECT_EQ(timer.HasElapsed(), s.elapsed) << "at " << t;
        EXPECT_EQ(timer.GetRepeats(), s.repeatsAfter) << "at " << t;
    }
    // The steps add up to 6.63 s, and GetElapsed still counts from the first Start.
    EXPECT_NEAR(timer.GetElapsed(), t, 1e-3) << "re-arming does not move the start";
}

TEST_F(TimerTest, DeadlineIsStrict) {
    // Float periods count to the microsecond: 0.7f (699,999,988 ns as a float) ends at 700 ms,
    // so periods of whole frames end on a frame of the virtual clock, whatever their length.
    for (const auto& [seconds, ns] :
         {std::pair{1.0f, 1'000'000'000ull}, std::pair{0.7f, 700'000'000ull},
          std::pair{0.1f, 100'000'000ull}}) {
        CTimer timer;
        timer.Start(seconds);
        EngineClock::Advance(ns);
        EXPECT_FALSE(timer.HasElapsed()) << seconds << " s: exactly at the deadline is not past it";
        EngineClock::Advance(1);
        EXPECT_TRUE(timer.HasElapsed()) << seconds;
    }
}

TEST_F(TimerTest, StoppedTimerNeverElapsesButCountsDown) {
    CTimer timer;
    timer.Start(1.0f, 0, false);
    EngineClock::AdvanceSeconds(3.0);
    EXPECT_FALSE(timer.HasElapsed());
    EXPECT_NEAR(timer.GetRemaining(), -2.0f, 1e-4) << "negative after the deadline";
    EXPECT_NEAR(timer.GetElapsed(), 3.0f, 1e-4);
}

TEST_F(TimerTest, NegativePeriodMeansPracticallyForever) {
    CTimer timer;
    timer.Start(-1.0f);
    EXPECT_EQ(timer.GetPeriod(), 999999.875f);
    EXPECT_NEAR(timer.GetRemaining(), 999999.875f, 0.01f);
    // After 999,999 s the deadline is still ahead; one more second passes it.
    EngineClock::AdvanceSeconds(999999.0);
    EXPECT_FALSE(timer.HasElapsed());
    EngineClock::AdvanceSeconds(1.0);
    EXPECT_TRUE(timer.HasElapsed());
}

TEST_F(TimerTest, NewTimerStartsNowAndHasElapsedOnceTimeMoves) {
    CTimer timer;
    EXPECT_FALSE(timer.HasElapsed());
    EngineClock::Advance(1);
    EXPECT_TRUE(timer.HasElapsed()) << "a fresh timer's deadline is its creation time";
}

TEST(EngineClockTest, VirtualSleepAdvancesInsteadOfWaiting) {
    EngineClock::UseVirtualTime(5'000'000'000ull);
    EXPECT_EQ(EngineClock::Now(), 5'000'000'000ull);
    EXPECT_EQ(EngineClock::TickCount(), 5000u);
    EngineClock::Sleep(250'000'000ull);
    EXPECT_EQ(EngineClock::TickCount(), 5250u);
    EngineClock::UseRealTime();
    const uint64_t a = EngineClock::Now();
    EngineClock::Sleep(2'000'000ull);
    EXPECT_GE(EngineClock::Now() - a, 2'000'000ull);
}

}  // namespace

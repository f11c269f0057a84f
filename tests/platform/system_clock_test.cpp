// The performance counter is monotonic at its frequency and Sleep sleeps.
#include <gtest/gtest.h>

#include "platform/system_clock.h"

using namespace kelvo::platform;

// Brackets real sleeps with counter readings and turns tick differences into milliseconds through
// the frequency: at 10,000,000 ticks per second, 200,000 ticks are 20 ms.
TEST(SystemClock, CounterAdvancesAtItsFrequencyAcrossASleep) {
  const int64_t frequency = ReadPerformanceFrequency();
  ASSERT_GT(frequency, 0);
  const uint64_t before = ReadPerformanceCounter();
  SleepMilliseconds(20);
  const uint64_t after = ReadPerformanceCounter();
  ASSERT_GT(after, before);
  const double elapsedMs = static_cast<double>(after - before) * 1000.0 / static_cast<double>(frequency);
  // The lower bound allows 1 ms of timer rounding; the upper one is wide because a busy machine
  // may wake the thread late.
  EXPECT_GE(elapsedMs, 19.0);
  EXPECT_LT(elapsedMs, 2000.0);
}

TEST(SystemClock, CounterNeverGoesBackwards) {
  uint64_t previous = ReadPerformanceCounter();
  for (int i = 0; i < 100000; ++i) {
    const uint64_t now = ReadPerformanceCounter();
    // Equal readings pass, since two calls may fall within one tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(SystemClock, TimerPeriodRequestIsHarmlessToRepeat) {
  BeginOneMillisecondTimerPeriod();
  BeginOneMillisecondTimerPeriod();
  const uint64_t before = ReadPerformanceCounter();
  SleepMilliseconds(1);
  EXPECT_GT(ReadPerformanceCounter(), before);
}

// The nanosecond clock follows the counter, SleepUntil reports lateness
// without sleeping and otherwise reaches its deadline, and time stamps are
// 100-ns units.
#include <gtest/gtest.h>

#include "runtime/clock.h"

using namespace kelvo::runtime;

TEST(Clock, NanoTimeAdvancesWithRealTime) {
  const uint64_t before = GetNanoTime();
  EXPECT_EQ(SleepUntil(before + 5000000), 0u);
  const uint64_t after = GetNanoTime();
  // The lower bound is exact because a return before the deadline is an error; the upper bound of
  // one second is loose to tolerate a busy machine.
  EXPECT_GE(after - before, 5000000u);
  EXPECT_LT(after - before, 1000000000u);
}

TEST(Clock, PastOrPresentDeadlineReturnsTheLatenessAtOnce) {
  const uint64_t now = GetNanoTime();
  const uint64_t lateness = SleepUntil(now - 3000000);  // 3 ms ago
  const uint64_t after = GetNanoTime();
  // SleepUntil takes its own later reading, so the lateness may exceed 3 ms but can't be less.
  EXPECT_GE(lateness, 3000000u);
  EXPECT_LT(after - now, 1000000u) << "a passed deadline must not sleep";
  // Time may have moved on since the reading, so the result is some small lateness, possibly zero,
  // and only an upper bound can be tested.
  EXPECT_LT(SleepUntil(now), 1000000000u) << "a deadline equal to a reading counts as reached";
}

TEST(Clock, DeadlinesAheadAreReachedNotMissedByMuch) {
  for (uint64_t ahead : {500000ull, 1500000ull, 16700000ull}) {
    const uint64_t deadline = GetNanoTime() + ahead;
    EXPECT_EQ(SleepUntil(deadline), 0u) << ahead;
    EXPECT_GE(GetNanoTime(), deadline) << "never wakes before the deadline";
  }
}

TEST(Clock, SampleTimesAreHundredNanosecondUnitsSinceTheStart) {
  const struct {
    uint64_t start;
    uint64_t now;
    int64_t expected;
  } cases[] = {
      {1000, 1000 + 1500000000ull, 15000000},  // 1.5 s
      {0, 99, 0},                              // truncates
      {5, 205, 2},
  };
  // Differences are divided by 100 and rounded down: 205 - 5 = 200 ns gives 2, and 99 ns gives 0.
  for (const auto& c : cases) EXPECT_EQ(SampleTimeSince(c.start, c.now), c.expected);
}

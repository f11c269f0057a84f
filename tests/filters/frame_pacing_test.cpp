// The video worker's pacing rules: the lateness rule moves the next deadline
// and shortens the next duration as the table says, and the frame interval
// treats unusable frame rates as 30 frames per second with a log line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filters/frame_pacing.h"
#include "support/log_capture.h"

namespace {

using kelvo::filters::ApplyLateness;
using kelvo::filters::FrameDurationOf;
using kelvo::filters::FrameIntervalNs;
using kelvo::filters::PacingStep;

constexpr int64_t kInterval = 33333333;  // 30 frames per second
constexpr uint64_t kDeadline = 5000000000ull;

struct LatenessCase {
  const char* label;
  int64_t late;
  uint64_t nextDeadline;
  int32_t nextDuration;
};

// The expected values fit a step of the interval less the lateness, cut to units of 100 ns for the
// duration: ten ms late leaves 23333333 ns and so 233333. One nanosecond late still gives 333333,
// and one nanosecond under an interval leaves 1 ns, which gives 0. From a whole interval on, the
// deadline moves by one interval at most.
const LatenessCase kLatenessCases[] = {
    {"early", -5000000, kDeadline, 333333},
    {"exactly on time", 0, kDeadline, 333333},
    {"one nanosecond late", 1, kDeadline + 1, 333333},
    {"ten ms late", 10000000, kDeadline + 10000000, 233333},
    {"just under an interval", kInterval - 1, kDeadline + kInterval - 1, 0},
    {"exactly an interval", kInterval, kDeadline + kInterval, 0},
    {"just over an interval", kInterval + 1, kDeadline + kInterval, 0},
    {"five intervals", 5 * kInterval, kDeadline + kInterval, 0},
};

TEST(FramePacing, LatenessRuleGivesNextDeadlineAndDuration) {
  for (const LatenessCase& c : kLatenessCases) {
    const PacingStep next = ApplyLateness(kDeadline, c.late, kInterval);
    EXPECT_EQ(next.nextDeadline, c.nextDeadline) << c.label;
    EXPECT_EQ(FrameDurationOf(next.step), c.nextDuration) << c.label;
    // Just over an interval the plain difference is -1 ns, which the cut to 100 ns units could
    // hide as 0, so the step is checked by itself.
    EXPECT_GE(next.step, 0) << c.label;
  }
}

struct IntervalCase {
  const char* label;
  double frameRate;
  int64_t interval;
  bool logsFallback;
};

// Intervals are cut down, not rounded: 1e9 / 60 is 16666666.67 and 16666666 is expected. Both
// limits, 0.001 and 1000, are still usable, and rates beyond them take the interval of 30.
const IntervalCase kIntervalCases[] = {
    {"30", 30.0, 33333333, false},
    {"60", 60.0, 16666666, false},
    {"25", 25.0, 40000000, false},
    {"smallest usable", 0.001, 1000000000000, false},
    {"the highest usable", 1000.0, 1000000, false},
    {"just above the highest usable", 1000.001, 33333333, true},
    {"a billion", 1e9, 33333333, true},
    {"infinity", std::numeric_limits<double>::infinity(), 33333333, true},
    {"minus infinity", -std::numeric_limits<double>::infinity(), 33333333, true},
    {"zero", 0.0, 33333333, true},
    {"negative", -25.0, 33333333, true},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), 33333333, true},
    {"below the smallest usable", 0.0005, 33333333, true},
};

TEST(FramePacing, IntervalOfAFrameRateFallsBackTo30ForUnusableRates) {
  for (const IntervalCase& c : kIntervalCases) {
    // A new capture for each case counts only that case's lines.
    const kelvo::test::LogCapture log;
    EXPECT_EQ(FrameIntervalNs(c.frameRate), c.interval) << c.label;
    EXPECT_EQ(log.Count("[CCaptureBase]Warning!!! Frame rate"), c.logsFallback ? 1 : 0) << c.label;
  }
}

}  // namespace

// The regularity figures of a time-stamp series: median interval, p99
// deviation, late intervals, gaps and time stamps that do not increase.
#include <gtest/gtest.h>

#include "interval_stats.h"

namespace kelvo::inspect {
namespace {

std::vector<double> Grid(int count, double interval, double start = 0.0) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(start + i * interval);
  return times;
}

struct Case {
  const char* name;
  std::vector<double> times;
  double median;
  double p99;
  int64_t late;
  int64_t gaps;
  int64_t nonIncreasing;
};

TEST(IntervalStats, Cases) {
  std::vector<double> withGap = Grid(100, 0.04);
  withGap.erase(withGap.begin() + 50, withGap.begin() + 53);  // three frames lost: one interval of 0.16
  std::vector<double> jitter = Grid(200, 0.02);
  jitter[100] += 0.008;  // one frame 8 ms late: intervals 28 and 12 ms
  std::vector<double> shuffled = Grid(10, 0.1);
  std::swap(shuffled[3], shuffled[4]);
  std::vector<double> repeated = Grid(10, 0.1);
  repeated[5] = repeated[4];

  const Case cases[] = {
      {"steady 25 fps", Grid(100, 0.04, 1.0), 0.04, 0.0, 0, 0, 0},
      {"a gap of three frames", withGap, 0.04, 0.12, 1, 1, 0},  // 98 intervals: the p99 is the largest
      {"one late frame", jitter, 0.02, 0.008, 0, 0, 0},
      {"out of order", shuffled, 0.1, 0.0, 0, 0, 1},
      {"a repeated time stamp", repeated, 0.1, 0.1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntervalStats stats = ComputeIntervalStats(c.times);
    EXPECT_EQ(stats.count, static_cast<int64_t>(c.times.size()));
    EXPECT_NEAR(stats.medianInterval, c.median, 1e-9);
    EXPECT_NEAR(stats.p99Deviation, c.p99, 1e-9);
    EXPECT_EQ(stats.lateIntervals, c.late);
    EXPECT_EQ(stats.gaps, c.gaps);
    EXPECT_EQ(stats.nonIncreasing, c.nonIncreasing);
  }
}

TEST(IntervalStats, EmptyAndSingle) {
  EXPECT_EQ(ComputeIntervalStats({}).count, 0);
  const IntervalStats one = ComputeIntervalStats({2.5});
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.first, 2.5);
  EXPECT_EQ(one.medianInterval, 0.0);
}

}  // namespace
}  // namespace kelvo::inspect

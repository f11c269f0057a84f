// How regular a stream's time stamps are: the median interval, the 99th
// percentile of the deviation from it, gaps, and time stamps that do not
// increase.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvo::inspect {

struct IntervalStats {
  int64_t count = 0;
  double first = 0.0;  // seconds
  double last = 0.0;
  double medianInterval = 0.0;  // seconds
  double p99Deviation = 0.0;    // seconds: 99 % of intervals lie this close to the median
  double maxInterval = 0.0;
  int64_t lateIntervals = 0;  // above 1.5 median intervals
  int64_t gaps = 0;           // above 2 median intervals: at least one frame missing
  int64_t nonIncreasing = 0;  // time stamps not above the one before, in stream order
};

// Times in stream order (decode order for packets); intervals are taken in time order.
IntervalStats ComputeIntervalStats(const std::vector<double>& times);

}  // namespace kelvo::inspect

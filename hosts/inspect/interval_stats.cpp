/*
 * Reduces a list of time stamps to a few regularity figures. Steps backwards are counted in the
 * order given, before a sorted copy is made; the intervals, their median and the deviations from
 * it all come from that copy. The median has to be known before lateness and gaps can be judged.
 */
#include "interval_stats.h"

#include <algorithm>
#include <cmath>

namespace kelvo::inspect {

namespace {

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0.0;
  // With 98 values, 0.99 gives 97.02, so rank 98, the largest; the clamp keeps the rank inside the
  // list.
  const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

IntervalStats ComputeIntervalStats(const std::vector<double>& times) {
  IntervalStats stats;
  stats.count = static_cast<int64_t>(times.size());
  if (times.empty()) return stats;
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] <= times[i - 1]) ++stats.nonIncreasing;
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  stats.first = sorted.front();
  stats.last = sorted.back();
  if (sorted.size() < 2) return stats;

  std::vector<double> intervals;
  intervals.reserve(sorted.size() - 1);
  for (size_t i = 1; i < sorted.size(); ++i) intervals.push_back(sorted[i] - sorted[i - 1]);
  std::vector<double> ordered = intervals;
  std::sort(ordered.begin(), ordered.end());
  const size_t middle = ordered.size() / 2;
  stats.medianInterval = ordered.size() % 2 ? ordered[middle] : (ordered[middle - 1] + ordered[middle]) / 2.0;
  stats.maxInterval = ordered.back();

  std::vector<double> deviations;
  deviations.reserve(intervals.size());
  for (double interval : intervals) {
    deviations.push_back(std::fabs(interval - stats.medianInterval));
    // A relative margin keeps exact multiples of the median, rounded in the last bit, out.
    if (interval > 1.5 * stats.medianInterval * (1 + 1e-6)) ++stats.lateIntervals;
    // A gap is also counted as late: 0.16 against a median of 0.04 raises both counters, while 0.2
    // against 0.1 is only late.
    if (interval > 2.0 * stats.medianInterval * (1 + 1e-6)) ++stats.gaps;
  }
  std::sort(deviations.begin(), deviations.end());
  stats.p99Deviation = Percentile(deviations, 0.99);
  return stats;
}

}  // namespace kelvo::inspect

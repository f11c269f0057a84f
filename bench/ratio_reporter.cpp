/*
 * Stores each iteration run's adjusted time by benchmark name as results arrive, then divides the
 * configured pairs after the normal console output.
 */
#include "ratio_reporter.h"

#include <cstdio>

namespace kelvo::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Iteration) realTimes_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  for (const auto& [measured, reference] : pairs_) {
    const auto m = realTimes_.find(measured);
    const auto r = realTimes_.find(reference);
    // A pair is skipped silently if either benchmark did not run, for example when filtered out.
    if (m == realTimes_.end() || r == realTimes_.end() || r->second <= 0) continue;
    std::printf("ratio %s / %s = %.3f\n", measured.c_str(), reference.c_str(), m->second / r->second);
  }
}

}  // namespace kelvo::bench

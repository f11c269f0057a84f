/*
 * Collects the median wall and process CPU time of each benchmark as results arrive, and prints
 * their ratios for the chosen pairs once everything has run.
 */
#include "median_ratio_reporter.h"

#include <cstdio>

namespace kelvo::bench {
namespace {

void PrintRatio(const char* what, const std::map<std::string, double>& medians, const std::string& measured,
                const std::string& reference) {
  const auto m = medians.find(measured);
  const auto r = medians.find(reference);
  // A benchmark that was filtered out or gave no median prints nothing, and the division never
  // sees zero.
  if (m == medians.end() || r == medians.end() || r->second <= 0) return;
  std::printf("ratio of median %s %s / %s = %.3f\n", what, measured.c_str(), reference.c_str(), m->second / r->second);
}

}  // namespace

void MedianRatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      // The bare function name leaves out suffixes such as "/repeats:5", so it matches the names
      // in the pairs.
      medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      const auto cpu = run.counters.find("cpu_ms_per_frame");
      if (cpu != run.counters.end()) cpuMedians_[run.run_name.function_name] = cpu->second.value;
    }
  }
  RatioReporter::ReportRuns(runs);
}

void MedianRatioReporter::Finalize() {
  RatioReporter::Finalize();
  for (const auto& [measured, reference] : pairs_) {
    PrintRatio("wall time", medians_, measured, reference);
    PrintRatio("process CPU time", cpuMedians_, measured, reference);
  }
}

}  // namespace kelvo::bench

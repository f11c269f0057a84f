// A ratio reporter for benchmarks with repetitions: the ratios of the
// medians over the repetitions, of the wall time and of the process CPU
// time per frame (the counter "cpu_ms_per_frame"). Encoders' threads make
// single runs swing with whatever else the machine is doing.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ratio_reporter.h"

namespace kelvo::bench {

class MedianRatioReporter : public RatioReporter {
 public:
  // (measured, reference) benchmark names whose ratios are printed at the end.
  explicit MedianRatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : RatioReporter({}), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> cpuMedians_;
};

}  // namespace kelvo::bench

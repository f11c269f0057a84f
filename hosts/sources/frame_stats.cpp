/*
 * Counts the frames pulled from a source and checks the gap between neighbouring pulls against the
 * nominal interval. Each method takes the same mutex, so Read returns a consistent copy while
 * another thread counts.
 */
#include "frame_stats.h"

#include <algorithm>

namespace kelvo::host {

void FrameStats::SetFrameRate(double framesPerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
  intervalNs_ = framesPerSecond > 0.0 ? static_cast<uint64_t>(1e9 / framesPerSecond) : 0;
}

void FrameStats::OnFrame(uint64_t nowNs) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.frames;
  if (lastNs_ != 0 && intervalNs_ != 0 && nowNs > lastNs_) {
    const uint64_t interval = nowNs - lastNs_;
    // Whole-number form of interval > 1.5 * nominal: at 50 frames per second (20 ms) a gap of 31
    // ms is late, one of 30 ms is not.
    if (interval * 2 > intervalNs_ * 3) ++counts_.late;
    if (interval > intervalNs_) counts_.maxLateMs = std::max(counts_.maxLateMs, (interval - intervalNs_) / 1e6);
  }
  lastNs_ = nowNs;
}

void FrameStats::Rebase() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastNs_ = 0;
}

FrameStats::Snapshot FrameStats::Read() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace kelvo::host

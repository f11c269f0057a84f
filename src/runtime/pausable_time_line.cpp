/*
 * Fixes the line's start, moves source stamps onto it and notes when a pause begins.
 */
#include "runtime/pausable_time_line.h"

namespace kelvo::runtime {

uint64_t PausableTimeLine::StartOnce(uint64_t now) noexcept {
  uint64_t start = 0;
  // A failed exchange loads the existing value into start, so later callers get the first one's
  // start.
  return start_.compare_exchange_strong(start, now) ? now : start;
}

std::optional<int64_t> PausableTimeLine::MoveStamp(int64_t sourceStamp) const noexcept {
  const uint64_t start = Start();
  const auto base = static_cast<int64_t>(start / 100u);
  if (start == 0 || sourceStamp < base) return std::nullopt;
  return sourceStamp - base;
}

void PausableTimeLine::Pause(uint64_t now) noexcept {
  pauseStart_.store(now);
  paused_.store(true);
}

}  // namespace kelvo::runtime

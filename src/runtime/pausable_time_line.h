// PausableTimeLine: where a filter's time line starts on the clock, and the
// bookkeeping that cuts paused time out of it. Ending a pause moves the
// start forward by the pause, so that time stamps measured from the start
// go on without the gap.
//
// Pause and Resume come from one thread (the engine's); any thread may
// read. A Resume without a pause changes nothing; a second Pause before the
// Resume measures the pause from the later one.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "runtime/clock.h"

namespace kelvo::runtime {

class PausableTimeLine {
 public:
  // Nanoseconds of the clock; 0 = not started.
  uint64_t Start() const noexcept { return start_.load(); }
  void SetStart(uint64_t now) noexcept { start_.store(now); }
  // Starts the line at now unless it has started; the start it has then.
  uint64_t StartOnce(uint64_t now) noexcept;

  // 100-ns time stamp of a clock reading, truncated: (now - start) / 100.
  int64_t StampAt(uint64_t now) const noexcept { return SampleTimeSince(Start(), now); }
  // A source's own 100-ns time stamp moved onto this line (the start,
  // truncated to 100 ns, taken off); none before the start or when the line
  // has not started.
  std::optional<int64_t> MoveStamp(int64_t sourceStamp) const noexcept;

  void Pause(uint64_t now) noexcept;
  // Ends the pause at now: the start moves forward by its length, which
  // becomes the last pause length; then moveAlong(length) runs, and only
  // after it the paused flag clears, so that a reader that sees the pause
  // over sees everything on the line moved. Gives the length, or none and
  // no change without a pause.
  template <typename MoveAlong>
  std::optional<int64_t> Resume(uint64_t now, MoveAlong&& moveAlong) noexcept;
  std::optional<int64_t> Resume(uint64_t now) noexcept {
    return Resume(now, [](int64_t) {});
  }

  bool IsPaused() const noexcept { return paused_.load(); }
  int64_t LastPauseLength() const noexcept { return lastPauseLength_.load(); }

 private:
  std::atomic<uint64_t> start_{0};
  std::atomic<uint64_t> pauseStart_{0};
  std::atomic<bool> paused_{false};
  std::atomic<int64_t> lastPauseLength_{0};
};

template <typename MoveAlong>
std::optional<int64_t> PausableTimeLine::Resume(uint64_t now, MoveAlong&& moveAlong) noexcept {
  if (!paused_.load()) return std::nullopt;
  const auto length = static_cast<int64_t>(now - pauseStart_.load());
  start_.fetch_add(static_cast<uint64_t>(length));
  lastPauseLength_.store(length);
  moveAlong(length);
  paused_.store(false);
  return length;
}

}  // namespace kelvo::runtime

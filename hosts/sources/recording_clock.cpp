/*
 * Derives recording time from a nanosecond clock by subtracting the start and the sum of finished
 * pauses, all kept under one mutex.
 */
#include "recording_clock.h"

#include <utility>

namespace kelvo::host {

RecordingClock::RecordingClock(ClockFn clock) : clock_(std::move(clock)) {}

void RecordingClock::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  paused_ = false;
  startNs_ = clock_();
  pausedTotalNs_ = 0;
}

void RecordingClock::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second Pause keeps the first one's start, so no paused time is lost.
  if (!running_ || paused_) return;
  paused_ = true;
  pauseStartNs_ = clock_();
}

void RecordingClock::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || !paused_) return;
  paused_ = false;
  pausedTotalNs_ += clock_() - pauseStartNs_;
}

bool RecordingClock::Paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

int64_t RecordingClock::NowLocked(uint64_t now) const {
  if (!running_) return 0;
  // A running pause is not in the total yet, so time is read at its start. Started at 1000 with
  // 500 paused, a clock of 11500 gives 10000 ns, or 100 units.
  const uint64_t until = paused_ ? pauseStartNs_ : now;
  return static_cast<int64_t>((until - startNs_ - pausedTotalNs_) / 100);
}

int64_t RecordingClock::Now100ns() const {
  const uint64_t now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  return NowLocked(now);
}

std::optional<int64_t> RecordingClock::RunningNow100ns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || paused_) return std::nullopt;
  return NowLocked(clock_());
}

}  // namespace kelvo::host

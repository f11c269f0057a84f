#include "track_clock.h"

#include <cmath>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace broker::mux {

namespace {

// The filters' 100-ns times and deadlines are truncated, so a frame can
// lie a little below the exact start of its interval.
constexpr double kSlotTolerance = 0.05;

}  // namespace

int64_t TrackClock::OnGrid(int64_t time100ns) noexcept {
  const double clockSlot = std::floor(static_cast<double>(time100ns) / interval_ + kSlotTolerance);
  const double slot = started_ && clockSlot <= lastSlot_ ? lastSlot_ + 1 : clockSlot;
  const int64_t placed = std::llround(slot * interval_);
  if (static_cast<double>(placed - time100ns) > interval_) {
    lastSlot_ = clockSlot;
    return time100ns;
  }
  lastSlot_ = slot;
  return placed;
}

int64_t TrackClock::Next(int64_t time100ns) noexcept {
  if (interval_ > 0.0) time100ns = OnGrid(time100ns);
  int64_t ticks = av_rescale_q(time100ns, k100ns, timeBase_);
  moved_ = false;
  if (started_) {
    const int64_t lowest = strict_ ? last_ + 1 : last_;
    if (ticks < lowest) {
      ticks = lowest;
      moved_ = true;
    }
  }
  started_ = true;
  last_ = ticks;
  return ticks;
}

}  // namespace broker::mux

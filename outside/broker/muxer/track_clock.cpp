#include "track_clock.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace broker::mux {

namespace {

// The filters' 100-ns times and deadlines are truncated, so a frame can
// lie a little below the exact start of its interval.
constexpr double kSlotTolerance = 0.05;
// How far behind the sound a frame may be shown: viewers notice sound
// that leads the picture by about 45 ms.
constexpr double kMaxLead100ns = 400000.0;

}  // namespace

int64_t TrackClock::OnGrid(int64_t time100ns) noexcept {
  const auto slotOf = [&](int64_t time) {
    return std::floor(static_cast<double>(time - origin_) / interval_ + kSlotTolerance);
  };
  const double clockSlot = slotOf(time100ns);
  const double slot = started_ && clockSlot <= lastSlot_ ? lastSlot_ + 1 : clockSlot;
  int64_t placed = origin_ + std::llround(slot * interval_);
  if (static_cast<double>(placed - time100ns) > std::max(interval_, kMaxLead100ns)) {
    placed = started_ ? std::max(time100ns, lastPlaced_ + 1) : time100ns;
  }
  if (!started_ && time100ns >= 0) placed = std::max<int64_t>(placed, 0);
  lastPlaced_ = placed;
  lastSlot_ = slotOf(placed);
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

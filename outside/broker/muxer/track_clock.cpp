#include "track_clock.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace broker::mux {

int64_t TrackClock::Next(int64_t time100ns) noexcept {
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

// The time line of one stream in the container: 100-ns sample times
// rescaled to the stream's time base (rounded to the nearest tick), kept
// increasing as the container demands.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace broker::mux {

inline constexpr AVRational k100ns = {1, 10000000};

class TrackClock {
 public:
  // strict: every time stamp must be above the previous one (MP4, MPEG-TS);
  // otherwise equal ones are allowed (Matroska).
  void Setup(AVRational timeBase, bool strict) noexcept {
    timeBase_ = timeBase;
    strict_ = strict;
  }

  // The container time stamp for a sample time; a time that would not
  // advance is moved to the first allowed tick, so no packet is lost.
  int64_t Next(int64_t time100ns) noexcept;

  // Whether the last Next had to move the time.
  bool LastWasMoved() const noexcept { return moved_; }
  AVRational TimeBase() const noexcept { return timeBase_; }

 private:
  AVRational timeBase_ = k100ns;
  bool strict_ = true;
  bool started_ = false;
  bool moved_ = false;
  int64_t last_ = 0;
};

}  // namespace broker::mux

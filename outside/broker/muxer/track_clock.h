// The time line of one stream in the container: 100-ns sample times
// rescaled to the stream's time base (rounded to the nearest tick), kept
// increasing as the container demands.
//
// Video with a frame rate is placed on its frame grid: the filters take a
// frame at or a little after its deadline, so the start of the interval it
// falls in is its place, and a frame whose place is taken gets the next
// one. Players and libavformat then see a constant rate; clock jitter of a
// fraction of an interval would otherwise put two frames into one slot of
// the rate they guess. A frame that the grid would put more than 40 ms
// (or one interval, when that is longer) after its clock time, as in a
// burst after a stall, keeps its clock time, just after the frame before
// it; so the picture never falls noticeably behind the sound. The first
// frame never goes before the time line's start, where a grid that runs on
// from an earlier part would put a late one.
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
  // 100-ns units per frame; 0 for no grid.
  void SetFrameInterval(double interval100ns) noexcept { interval_ = interval100ns; }
  // Where the grid's slot 0 lies, in 100-ns units (0 unless set).
  void SetGridOrigin(int64_t origin100ns) noexcept { origin_ = origin100ns; }
  int64_t GridOrigin() const noexcept { return origin_; }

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
  double interval_ = 0.0;
  int64_t origin_ = 0;
  // With the grid: the last frame's slot number and 100-ns time.
  double lastSlot_ = 0.0;
  int64_t lastPlaced_ = 0;

  int64_t OnGrid(int64_t time100ns) noexcept;
};

}  // namespace broker::mux

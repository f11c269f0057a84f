// Pacing of the video worker: the frame interval of a frame rate, and the
// lateness rule that feeds the time a frame took back into the deadline of
// the next one and its duration.
#pragma once

#include <cstdint>

namespace kelvo::filters {

// Rates below the minimum (zero, negative, not a number) give no usable
// interval; rates above the maximum (infinity included) would run the
// worker unpaced.
inline constexpr double kMinimumFrameRate = 0.001;
inline constexpr double kMaximumFrameRate = 1000.0;
inline constexpr double kFallbackFrameRate = 30.0;

// False for NaN and for both infinities.
inline bool IsUsableFrameRate(double frameRate) noexcept {
  return frameRate >= kMinimumFrameRate && frameRate <= kMaximumFrameRate;
}

// 1e9 / frameRate, truncated toward zero. An unusable rate counts as 30
// frames per second and is logged.
int64_t FrameIntervalNs(double frameRate) noexcept;

// Where the worker stands after one frame: the deadline of the next frame
// and the step that will be added to it when that frame is taken (the
// frame's duration is step / 100).
struct PacingStep {
  uint64_t nextDeadline;
  int64_t step;
};

// The lateness rule. deadline is the next deadline as it stands after the
// frame (the frame's step already added), late = now - deadline.
//  - not late: the grid holds, step = interval;
//  - late by less than an interval: the next frame is taken at once and
//    shortened by the lateness (deadline += late, step = interval - late);
//  - late by an interval or more: the deadline moves one interval past the
//    one missed and the next frame, taken at once, has duration 0.
PacingStep ApplyLateness(uint64_t deadline, int64_t late, int64_t interval) noexcept;

// A frame duration in 100-ns units from a step in nanoseconds.
inline int32_t FrameDurationOf(int64_t step) noexcept { return static_cast<int32_t>(step / 100); }

}  // namespace kelvo::filters

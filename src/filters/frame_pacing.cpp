/*
 * Turns a frame rate into a nanosecond interval, and the lateness measured after a frame into the
 * next deadline and step.
 */
#include "filters/frame_pacing.h"

#include "adapters/log_service.h"

namespace kelvo::filters {

int64_t FrameIntervalNs(double frameRate) noexcept {
  if (!IsUsableFrameRate(frameRate)) {
    adapters::Log(KELVO_TEXT("[CCaptureBase]Warning!!! Frame rate %lf is not usable, using %lf"), frameRate,
                  kFallbackFrameRate);
    frameRate = kFallbackFrameRate;
  }
  return static_cast<int64_t>(1000000000.0 / frameRate);
}

PacingStep ApplyLateness(uint64_t deadline, int64_t late, int64_t interval) noexcept {
  if (late <= 0) return {deadline, interval};
  // With interval 33333333, late 10000000 leaves step 23333333, while late 40000000 gives -6666667
  // and so step 0.
  const int64_t step = interval - late;
  if (step < 0) return {deadline + static_cast<uint64_t>(interval), 0};
  return {deadline + static_cast<uint64_t>(late), step};
}

}  // namespace kelvo::filters

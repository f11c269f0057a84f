/*
 * Observe tests each report against StampNs's prediction and moves the anchor only beyond the
 * limit.
 */
#include "capture_timeline.h"

namespace kelvo::host {

CaptureTimeline::CaptureTimeline(int sampleRate, uint64_t resyncNs) : sampleRate_(sampleRate), resyncNs_(resyncNs) {}

void CaptureTimeline::Observe(int64_t frame, uint64_t capturedNs) {
  if (anchored_) {
    const uint64_t predicted = StampNs(frame);
    const uint64_t off = predicted > capturedNs ? predicted - capturedNs : capturedNs - predicted;
    if (off <= resyncNs_) return;
    ++resyncs_;
  }
  anchored_ = true;
  anchorFrame_ = frame;
  anchorNs_ = capturedNs;
}

uint64_t CaptureTimeline::StampNs(int64_t frame) const {
  const int64_t frames = frame - anchorFrame_;
  // Whole seconds are split off to keep the products small: 72000 frames at 48000 Hz give 1 s plus
  // 24000 * 1000000000 / 48000, or 1.5 s.
  const int64_t offsetNs = frames / sampleRate_ * 1000000000 + frames % sampleRate_ * 1000000000 / sampleRate_;
  return static_cast<uint64_t>(static_cast<int64_t>(anchorNs_) + offsetNs);
}

}  // namespace kelvo::host

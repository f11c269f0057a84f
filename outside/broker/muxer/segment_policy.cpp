/*
 * Decides at key frames whether a recording moves to its next part, and keeps that part's number
 * and start time.
 */
#include "segment_policy.h"

#include "kelvo/segment_names.h"

namespace broker::mux {

bool SegmentPolicy::SetLimits(int64_t maxDuration100ns, int64_t maxBytes) noexcept {
  if (maxDuration100ns < 0 || maxBytes < 0) return false;
  maxDuration_ = maxDuration100ns;
  maxBytes_ = maxBytes;
  return true;
}

bool SegmentPolicy::Due(int64_t partTime, int64_t partBytes) const noexcept {
  if (partTime <= 0) return false;
  // Either limit suffices. With 600000000 (60 s), a key frame at 599000000 stays and one at
  // 600000000 is due.
  return (maxDuration_ > 0 && partTime >= maxDuration_) || (maxBytes_ > 0 && partBytes >= maxBytes_);
}

std::string SegmentPolicy::PathOf(const std::string& outputPath) const {
  return Active() ? kelvo::SegmentPath(outputPath, part_) : outputPath;
}

void SegmentPolicy::Advance(int64_t start) noexcept {
  ++part_;
  partStart_ = start;
}

}  // namespace broker::mux

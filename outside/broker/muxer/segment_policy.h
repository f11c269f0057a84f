// When a split recording begins its next part, and what the current part
// is called. A part ends at the first key frame of the leading stream
// whose time (from the start of the part) reaches the duration limit, or
// that comes once the part's file has reached the size limit. Without a
// limit there is one file at the output path itself.
#pragma once

#include <cstdint>
#include <string>

namespace broker::mux {

class SegmentPolicy {
 public:
  // 0: no limit. False for a negative limit, which changes nothing.
  bool SetLimits(int64_t maxDuration100ns, int64_t maxBytes) noexcept;
  bool Active() const noexcept { return maxDuration_ > 0 || maxBytes_ > 0; }

  // Whether a key frame at partTime (100-ns units from the start of the
  // part), with partBytes in the part's file, begins the next part. Never
  // at the part's first key frame, so that no part is empty.
  bool Due(int64_t partTime, int64_t partBytes) const noexcept;

  // The current part's file: the output path itself without a limit.
  std::string PathOf(const std::string& outputPath) const;
  int Part() const noexcept { return part_; }
  // Recording time at which the current part starts.
  int64_t PartStart() const noexcept { return partStart_; }
  // The next part starts at the recording time.
  void Advance(int64_t start) noexcept;

 private:
  int64_t maxDuration_ = 0;
  int64_t maxBytes_ = 0;
  int part_ = 0;
  int64_t partStart_ = 0;
};

}  // namespace broker::mux

// The one time line of every filter: nanoseconds of the performance
// counter, the sleep-until that paces video, and 100-ns sample time stamps.
#pragma once

#include <cstdint>

namespace kelvo::runtime {

// Current nanosecond time; only differences carry meaning.
uint64_t GetNanoTime() noexcept;

// Sleeps until the deadline. Returns by how many nanoseconds the deadline
// had already passed when called, or 0 when the call had to wait.
uint64_t SleepUntil(uint64_t deadline) noexcept;

// Time stamp in 100-ns units of a reading taken at now, measured from start.
inline int64_t SampleTimeSince(uint64_t start, uint64_t now) noexcept {
  return static_cast<int64_t>((now - start) / 100u);
}

}  // namespace kelvo::runtime

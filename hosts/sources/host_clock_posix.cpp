/*
 * Reads the POSIX monotonic clock, which setting the wall clock does not move, as one nanosecond
 * count.
 */
#include "host_clock.h"

#include <time.h>

namespace kelvo::host {

uint64_t MonotonicNanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace kelvo::host

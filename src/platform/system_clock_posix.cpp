/*
 * Reads the monotonic clock as a count of nanoseconds, which is why the frequency is a constant,
 * and sleeps on that same clock.
 */
#include <time.h>

#include "platform/system_clock.h"

namespace kelvo::platform {

uint64_t ReadPerformanceCounter() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

int64_t ReadPerformanceFrequency() noexcept { return 1000000000ll; }

void SleepMilliseconds(uint32_t milliseconds) noexcept {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted sleep writes the time left into remaining, so the next turn sleeps only the
  // rest.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) != 0) {
  }
}

// The POSIX timers already resolve well below a millisecond.
void BeginOneMillisecondTimerPeriod() noexcept {}

}  // namespace kelvo::platform

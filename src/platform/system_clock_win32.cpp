/*
 * Hands out the Windows performance counter in raw ticks; dividing by the frequency gives seconds.
 */
#include <windows.h>
#include <timeapi.h>

#include "platform/system_clock.h"

namespace kelvo::platform {

uint64_t ReadPerformanceCounter() noexcept {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<uint64_t>(count.QuadPart);
}

int64_t ReadPerformanceFrequency() noexcept {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

void SleepMilliseconds(uint32_t milliseconds) noexcept { Sleep(milliseconds); }

// Sleep wakes on timer ticks, so a 1 ms period makes short sleeps finer.
void BeginOneMillisecondTimerPeriod() noexcept { timeBeginPeriod(1); }

}  // namespace kelvo::platform

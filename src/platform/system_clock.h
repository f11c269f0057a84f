// The high-resolution performance counter, the system timer period and
// Sleep. On POSIX the counter is CLOCK_MONOTONIC in nanoseconds.
#pragma once

#include <cstdint>

namespace kelvo::platform {

uint64_t ReadPerformanceCounter() noexcept;
int64_t ReadPerformanceFrequency() noexcept;
void SleepMilliseconds(uint32_t milliseconds) noexcept;
// Asks for a 1 ms system timer period; never undone.
void BeginOneMillisecondTimerPeriod() noexcept;

}  // namespace kelvo::platform

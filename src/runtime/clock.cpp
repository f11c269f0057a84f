/*
 * Turns counter ticks into nanoseconds and paces callers on that time line: one long sleep, then 1
 * ms polls until the deadline.
 */
#include "runtime/clock.h"

#include "com/module_state.h"
#include "platform/system_clock.h"

namespace kelvo::runtime {

namespace {

constexpr double kTwoToThe63 = 9223372036854775808.0;

// From 2^63 up, the top bit is taken off before the cast and added back as an integer.
uint64_t TruncateToUnsigned(double value) noexcept {
  if (value < kTwoToThe63) return static_cast<uint64_t>(value);
  return static_cast<uint64_t>(value - kTwoToThe63) + (1ull << 63);
}

}  // namespace

uint64_t GetNanoTime() noexcept {
  const auto count = static_cast<double>(platform::ReadPerformanceCounter());
  const auto frequency = static_cast<double>(com::CounterFrequency());
  return TruncateToUnsigned(count * 1000000000.0 / frequency);
}

uint64_t SleepUntil(uint64_t deadline) noexcept {
  uint64_t now = GetNanoTime();
  if (now >= deadline) return now - deadline;
  // The full remaining whole milliseconds; the poll below only refines an
  // early wake-up.
  const auto wholeMs = static_cast<uint32_t>((deadline - now) / 1000000u);
  // With 5.7 ms left this sleeps 5 ms; with 1.9 ms left the poll does it all.
  if (wholeMs > 1) platform::SleepMilliseconds(wholeMs);
  now = GetNanoTime();
  while (now < deadline) {
    platform::SleepMilliseconds(1);
    now = GetNanoTime();
  }
  return 0;
}

}  // namespace kelvo::runtime

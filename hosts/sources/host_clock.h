// The engine's clock as hosts read it, in nanoseconds: CLOCK_MONOTONIC on
// POSIX, the performance counter on Windows.
// Sources take a clock function so that tests can drive time themselves.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvo::host {

using ClockFn = std::function<uint64_t()>;

uint64_t MonotonicNanoseconds() noexcept;

inline ClockFn SystemClock() { return &MonotonicNanoseconds; }

}  // namespace kelvo::host

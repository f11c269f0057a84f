// The engine's clock as hosts read it: CLOCK_MONOTONIC in nanoseconds.
// Sources take a clock function so that tests can drive time themselves.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvo::host {

using ClockFn = std::function<uint64_t()>;

uint64_t MonotonicNanoseconds() noexcept;

inline ClockFn SystemClock() { return &MonotonicNanoseconds; }

}  // namespace kelvo::host

#include <windows.h>

#include "host_clock.h"

namespace kelvo::host {

// The performance counter in nanoseconds. The split into whole seconds
// and the rest keeps the product inside 64 bits for any frequency.
uint64_t MonotonicNanoseconds() noexcept {
  static const uint64_t frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return static_cast<uint64_t>(value.QuadPart);
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  const auto counts = static_cast<uint64_t>(count.QuadPart);
  return counts / frequency * 1000000000ull + counts % frequency * 1000000000ull / frequency;
}

}  // namespace kelvo::host

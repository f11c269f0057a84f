#pragma once

#include <cstddef>

namespace codeckit {

inline constexpr size_t kAlignment = 64;  // a cache line; enough for any vector unit

// The size rounded up to the alignment (at least one unit); 0 on overflow.
inline size_t RoundToAlignment(size_t size) noexcept {
  if (size == 0) size = 1;
  const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
  return rounded < size ? 0 : rounded;
}

}  // namespace codeckit

// The checks of the plane resize that both implementations share, and the
// part of the destination that a call covers.
#pragma once

#include <cmath>
#include <cstdint>

#include "qv_image.h"

namespace qvimage {

// The destination rectangle (from the top left) that the region covers at
// the factors, limited to the destination size; width 0 when the call is
// refused.
inline QvImageSize CoveredSize(const uint8_t* src, QvImageSize srcSize, int32_t srcStride, const QvImageRect* region,
                               const uint8_t* dst, int32_t dstStride, QvImageSize dstSize, double xFactor,
                               double yFactor, int32_t interpolation) noexcept {
  const QvImageSize refused{0, 0};
  if (!src || !dst || !region || interpolation != kQvImageLinear) return refused;
  if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0) return refused;
  if (srcStride < srcSize.width || dstStride < dstSize.width) return refused;
  const QvImageRect& r = *region;
  if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return refused;
  if (r.width > srcSize.width - r.x || r.height > srcSize.height - r.y) return refused;
  if (!(xFactor > 0.0) || !(yFactor > 0.0) || !std::isfinite(xFactor) || !std::isfinite(yFactor)) return refused;
  const auto cover = [](int32_t size, double factor, int32_t limit) {
    const double scaled = std::round(size * factor);
    if (scaled >= limit) return limit;
    return scaled < 1.0 ? 1 : static_cast<int32_t>(scaled);
  };
  return {cover(r.width, xFactor, dstSize.width), cover(r.height, yFactor, dstSize.height)};
}

}  // namespace qvimage

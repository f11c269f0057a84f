/*
 * Maps a crop rectangle from reference coordinates to frame pixels and tells whether a rectangle's
 * extents differ from the full picture.
 */
#include "sources/crop_scaling.h"

#include <limits>

namespace kelvo::sources {

namespace {

// trunc(value x scale) in single precision, saturated to int32.
int32_t ScaledCoordinate(int32_t value, float scale) {
  const float product = static_cast<float>(value) * scale;
  // Converting an out-of-range float to int32 is undefined, so the limits are tested first. The
  // upper test uses 2147483648 because a float cannot hold 2147483647 exactly.
  if (!(product > -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  if (product >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(product);
}

}  // namespace

CropRect ScaleCropToHost(const CropRect& rect, const StreamInfo& host) noexcept {
  // A missing reference height would divide by zero.
  if (host.width == host.referenceWidth || host.referenceWidth == 0 || host.referenceHeight == 0) return rect;
  // A 960 x 540 host with reference 1920 x 1080 gives 0.5: 301 becomes 150 and -3 becomes -1.
  const auto sx = static_cast<float>(static_cast<double>(host.width) / host.referenceWidth);
  const auto sy = static_cast<float>(static_cast<double>(host.height) / host.referenceHeight);
  return {ScaledCoordinate(rect.left, sx), ScaledCoordinate(rect.top, sy), ScaledCoordinate(rect.right, sx),
          ScaledCoordinate(rect.bottom, sy)};
}

bool CropSelectsPart(const CropRect& rect, int32_t width, int32_t height) noexcept {
  // The 64-bit differences cannot overflow. A zero extent counts as the full one, so an all-zero
  // rectangle selects no part.
  const int64_t rows = int64_t{rect.bottom} - rect.top;
  const int64_t columns = int64_t{rect.right} - rect.left;
  return (rows != 0 && rows != height) || (columns != 0 && columns != width);
}

}  // namespace kelvo::sources

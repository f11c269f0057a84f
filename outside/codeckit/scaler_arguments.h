// What both scaler implementations accept: codes of the table, positive
// sizes, no filters, no parameters; whole pictures with every plane that
// the formats use.
#pragma once

#include <cstdint>

#include "pixel_layout.h"

namespace codeckit {

inline constexpr int32_t kLargestSize = 32768;

inline bool ValidSize(int32_t size) noexcept { return size > 0 && size <= kLargestSize; }

inline bool AcceptedCreation(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat, int32_t dstWidth,
                             int32_t dstHeight, int32_t dstFormat, const void* srcFilter, const void* dstFilter,
                             const double* params) noexcept {
  return FindLayout(srcFormat) && FindLayout(dstFormat) && ValidSize(srcWidth) && ValidSize(srcHeight) &&
         ValidSize(dstWidth) && ValidSize(dstHeight) && !srcFilter && !dstFilter && !params;
}

template <typename Plane>
bool HasPlanes(int32_t format, const Plane* const planes[]) noexcept {
  const PixelLayout* layout = FindLayout(format);
  if (!layout || !planes) return false;
  for (int32_t p = 0; p < layout->planeCount; ++p) {
    if (!planes[p]) return false;
  }
  return true;
}

}  // namespace codeckit

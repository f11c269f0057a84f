/*
 * Scales a region of an 8-bit plane in two passes, first across its rows into a float buffer, then
 * down the columns of that buffer into the target. Rounding to bytes happens only after the second
 * pass, so the first adds no rounding error to whole levels.
 */
#include <cstddef>
#include <new>
#include <vector>

#include "image_portable.h"
#include "portable/axis_taps.h"
#include "portable/color_matrix.h"

namespace qvimage::portable {

using codeckit::portable::ApplyTaps;
using codeckit::portable::AxisTaps;
using codeckit::portable::MakeBilinearTaps;
using codeckit::portable::ToByte;

bool ResizePlane(const uint8_t* src, int32_t srcStride, const QvImageRect& region, uint8_t* dst, int32_t dstStride,
                 QvImageSize covered, double xFactor, double yFactor) noexcept {
  try {
    // The taps take the inverse of the scale: a factor of 2 passes 0.5.
    const AxisTaps horizontal = MakeBilinearTaps(region.width, covered.width, 1.0 / xFactor);
    const AxisTaps vertical = MakeBilinearTaps(region.height, covered.height, 1.0 / yFactor);
    // Horizontal pass over the region's rows, then the vertical pass.
    std::vector<float> between(static_cast<size_t>(covered.width) * static_cast<size_t>(region.height));
    for (int32_t y = 0; y < region.height; ++y) {
      // row already includes the region's offset, so the tap positions count from the region's
      // left edge.
      const uint8_t* row = src + static_cast<std::ptrdiff_t>(region.y + y) * srcStride + region.x;
      float* out = &between[static_cast<size_t>(y) * static_cast<size_t>(covered.width)];
      for (int32_t x = 0; x < covered.width; ++x) {
        const float* w = &horizontal.weights[static_cast<size_t>(x) * static_cast<size_t>(horizontal.tapCount)];
        out[x] = ApplyTaps(w, horizontal.tapCount, row + horizontal.first[static_cast<size_t>(x)], 1);
      }
    }
    const auto step = static_cast<size_t>(covered.width);
    for (int32_t y = 0; y < covered.height; ++y) {
      const float* w = &vertical.weights[static_cast<size_t>(y) * static_cast<size_t>(vertical.tapCount)];
      // Points at the first buffer row this output row draws on; neighbours in a column lie step
      // floats apart.
      const float* column = &between[static_cast<size_t>(vertical.first[static_cast<size_t>(y)]) * step];
      uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
      for (int32_t x = 0; x < covered.width; ++x) out[x] = ToByte(ApplyTaps(w, vertical.tapCount, column + x, step));
    }
    return true;
  } catch (const std::bad_alloc&) {
    // The tap tables and the buffer are allocated before the first write to dst.
    return false;
  }
}

}  // namespace qvimage::portable

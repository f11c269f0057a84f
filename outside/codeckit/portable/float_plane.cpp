/*
 * Resamples one plane in two passes: rows first, into between at the new width, then the columns
 * of between into dst.
 */
#include "float_plane.h"

namespace codeckit::portable {

void Resample(const FloatPlane& src, const AxisTaps& horizontal, const AxisTaps& vertical, FloatPlane& between,
              FloatPlane& dst) noexcept {
  for (int32_t y = 0; y < src.height; ++y) {
    const float* in = src.Row(y);
    float* out = between.Row(y);
    for (int32_t x = 0; x < between.width; ++x) {
      const float* weights = &horizontal.weights[static_cast<size_t>(x) * static_cast<size_t>(horizontal.tapCount)];
      out[x] = ApplyTaps(weights, horizontal.tapCount, in + horizontal.first[static_cast<size_t>(x)], 1);
    }
  }
  // Vertical neighbours in between lie one row length apart. MakeBilinearTaps keeps first +
  // tapCount within the source size, so the taps stay inside the plane.
  const auto step = static_cast<size_t>(between.width);
  for (int32_t y = 0; y < dst.height; ++y) {
    const float* weights = &vertical.weights[static_cast<size_t>(y) * static_cast<size_t>(vertical.tapCount)];
    const float* column = between.Row(vertical.first[static_cast<size_t>(y)]);
    float* out = dst.Row(y);
    for (int32_t x = 0; x < dst.width; ++x) out[x] = ApplyTaps(weights, vertical.tapCount, column + x, step);
  }
}

}  // namespace codeckit::portable

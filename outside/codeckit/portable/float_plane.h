// One plane of samples in floating point, and its separable resampling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "axis_taps.h"

namespace codeckit::portable {

struct FloatPlane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> samples;  // width * height, row after row

  void Allocate(int32_t w, int32_t h) {
    width = w;
    height = h;
    samples.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
  }
  float* Row(int32_t y) noexcept { return samples.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const float* Row(int32_t y) const noexcept {
    return samples.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
};

// dst (already allocated at the destination size) = src resampled with the
// horizontal and vertical taps; between is scratch of dst.width x src.height.
void Resample(const FloatPlane& src, const AxisTaps& horizontal, const AxisTaps& vertical, FloatPlane& between,
              FloatPlane& dst) noexcept;

}  // namespace codeckit::portable

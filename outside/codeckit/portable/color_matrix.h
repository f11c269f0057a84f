// Limited-range BT.601 between R'G'B' and Y'CbCr, in floating point so that
// chains of conversion and resampling round only once, at the end.
#pragma once

#include <cstdint>

namespace codeckit::portable {

struct Yuv {
  float y, u, v;
};
struct Rgb {
  float r, g, b;
};

inline Yuv RgbToYuv(float r, float g, float b) noexcept {
  return {16.0f + 0.256788f * r + 0.504129f * g + 0.097906f * b, 128.0f - 0.148223f * r - 0.290993f * g + 0.439216f * b,
          128.0f + 0.439216f * r - 0.367788f * g - 0.071427f * b};
}

inline Rgb YuvToRgb(float y, float u, float v) noexcept {
  const float luma = 1.164383f * (y - 16.0f);
  const float cb = u - 128.0f;
  const float cr = v - 128.0f;
  return {luma + 1.596027f * cr, luma - 0.391762f * cb - 0.812968f * cr, luma + 2.017232f * cb};
}

// The nearest byte value, saturated.
inline uint8_t ToByte(float value) noexcept {
  if (value <= 0.0f) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value + 0.5f);
}

}  // namespace codeckit::portable

// The codec library's scaler in plain C++: every pixel format of the
// scaler's table in and out, bilinear resampling, limited-range BT.601.
// The source is read into Y, U, V planes of floating-point samples at its
// own resolution (RGB is converted there, 4:4:4), each plane is resampled
// to the destination's resolution for that plane, and the result is packed
// (RGB destinations convert back per pixel), so every sample is rounded once.
#pragma once

#include <cstdint>
#include <memory>

#include "axis_taps.h"
#include "float_plane.h"
#include "pixel_layout.h"

namespace codeckit::portable {

class PortableScaler {
 public:
  // Null when a code is unknown, a size is not positive or above 32768, or
  // memory runs out. Every buffer of the conversion is made here.
  static std::unique_ptr<PortableScaler> Create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat,
                                                int32_t dstWidth, int32_t dstHeight, int32_t dstFormat) noexcept;

  // Whole pictures only; the rows written, or -1 when refused.
  int32_t Scale(const uint8_t* const srcPlanes[], const int32_t srcStrides[], int32_t sliceY, int32_t sliceHeight,
                uint8_t* const dstPlanes[], const int32_t dstStrides[]) noexcept;

 private:
  PortableScaler(const PixelLayout& src, int32_t srcWidth, int32_t srcHeight, const PixelLayout& dst, int32_t dstWidth,
                 int32_t dstHeight);

  void Unpack(const uint8_t* const planes[], const int32_t strides[]) noexcept;
  void Pack(uint8_t* const planes[], const int32_t strides[]) noexcept;

  const PixelLayout& srcLayout_;
  const PixelLayout& dstLayout_;
  int32_t srcWidth_, srcHeight_, dstWidth_, dstHeight_;
  // Source samples (Y, U, V), resampled samples, and the horizontal pass.
  FloatPlane in_[3], out_[3], between_[3];
  AxisTaps horizontal_[3], vertical_[3];
};

}  // namespace codeckit::portable

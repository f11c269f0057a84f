// The image library's two operations in plain C++ (limited-range BT.601,
// bilinear resampling with the codec library's portable taps).
#pragma once

#include <cstdint>

#include "qv_image.h"

namespace qvimage::portable {

// Y, then V, then U; chroma from the average of each 2 x 2 block (the
// pixels that exist at odd edges).
void BgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) noexcept;

// Scales the region onto covered (from CoveredSize); false when memory runs out.
bool ResizePlane(const uint8_t* src, int32_t srcStride, const QvImageRect& region, uint8_t* dst, int32_t dstStride,
                 QvImageSize covered, double xFactor, double yFactor) noexcept;

}  // namespace qvimage::portable

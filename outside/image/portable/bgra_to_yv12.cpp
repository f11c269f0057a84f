/*
 * Converts a tightly packed BGRA picture to planar YV12 in two passes: luma for each pixel, then
 * one U and one V for each 2 x 2 block from its averaged colour.
 */
#include <algorithm>
#include <cstddef>

#include "image_portable.h"
#include "portable/color_matrix.h"

namespace qvimage::portable {

using codeckit::portable::RgbToYuv;
using codeckit::portable::ToByte;

namespace {

const uint8_t* PixelAt(const uint8_t* bgra, int32_t width, int32_t x, int32_t y) {
  return bgra + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
}

}  // namespace

void BgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) noexcept {
  const int32_t chromaWidth = (width + 1) / 2;
  const int32_t chromaHeight = (height + 1) / 2;
  uint8_t* planeY = block;
  // V comes before U. A 3 x 3 picture has 9 luma bytes, V at 9 and U at 13, 17 bytes in all.
  uint8_t* planeV = planeY + static_cast<std::ptrdiff_t>(width) * height;
  uint8_t* planeU = planeV + static_cast<std::ptrdiff_t>(chromaWidth) * chromaHeight;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = PixelAt(bgra, width, x, y);
      // The bytes lie B, G, R, A, so red is p[2]; alpha is not read.
      planeY[static_cast<std::ptrdiff_t>(y) * width + x] = ToByte(RgbToYuv(p[2], p[1], p[0]).y);
    }
  }
  for (int32_t cy = 0; cy < chromaHeight; ++cy) {
    for (int32_t cx = 0; cx < chromaWidth; ++cx) {
      float r = 0.0f, g = 0.0f, b = 0.0f;
      int32_t count = 0;
      // The limits cut blocks at odd edges: in a 3 x 3 picture the last block holds only pixel (2,
      // 2). At least one pixel always remains, so count is never zero.
      for (int32_t y = 2 * cy; y < std::min(height, 2 * cy + 2); ++y) {
        for (int32_t x = 2 * cx; x < std::min(width, 2 * cx + 2); ++x) {
          const uint8_t* p = PixelAt(bgra, width, x, y);
          b += p[0];
          g += p[1];
          r += p[2];
          ++count;
        }
      }
      const auto n = static_cast<float>(count);
      const auto yuv = RgbToYuv(r / n, g / n, b / n);
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(cy) * chromaWidth + cx;
      planeU[at] = ToByte(yuv.u);
      planeV[at] = ToByte(yuv.v);
    }
  }
}

}  // namespace qvimage::portable

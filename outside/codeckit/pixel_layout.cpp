/*
 * Holds a constant table of pixel formats, looked up by scaler code.
 */
#include "pixel_layout.h"

#include <iterator>

namespace codeckit {

namespace {

// Marks a component without a byte offset; 0 cannot, being a real offset.
constexpr int32_t kNone = -1;

// Offsets count bytes within a pixel or pixel pair: code 17 has U at 0, Y0 at 1, V at 2, Y1 at 3.
constexpr PixelLayout kLayouts[] = {
    // code, family, planes, shift x, shift y, bytes, R G B, Y0 U Y1 V
    {0, Family::kYuv, 3, 1, 1, 1, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {1, Family::kYuv, 1, 1, 0, 2, kNone, kNone, kNone, 0, 1, 2, 3},
    {3, Family::kRgb, 1, 0, 0, 3, 2, 1, 0, kNone, kNone, kNone, kNone},
    {17, Family::kYuv, 1, 1, 0, 2, kNone, kNone, kNone, 1, 0, 3, 2},
    {25, Family::kYuv, 2, 1, 1, 1, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {27, Family::kRgb, 1, 0, 0, 4, 1, 2, 3, kNone, kNone, kNone, kNone},
    {28, Family::kRgb, 1, 0, 0, 4, 0, 1, 2, kNone, kNone, kNone, kNone},
    {30, Family::kRgb, 1, 0, 0, 4, 2, 1, 0, kNone, kNone, kNone, kNone},
};

}  // namespace

const PixelLayout* FindLayout(int32_t code) noexcept {
  for (const PixelLayout& layout : kLayouts) {
    if (layout.code == code) return &layout;
  }
  // Null means an unknown code.
  return nullptr;
}

}  // namespace codeckit

// The image library, Qv_Image: a 32-bit BGRA to YV12 conversion and a
// single-plane resize. The engine links it at build time: by ordinal on
// Windows (7, 2), by these names on POSIX.
#pragma once

#include <cstdint>

extern "C" {

struct QvImageSize {
  int32_t width;
  int32_t height;
};

struct QvImageRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

enum : int32_t { kQvImageLinear = 2 };

// Ordinal 7: converts width x height pixels of 4 bytes B G R A (rows of
// 4 x width bytes, first row = top row) into a block laid out as a frame of
// that size with strides equal to the width: the Y plane, then the V plane,
// then the U plane ((width + 1) / 2 x (height + 1) / 2 each), limited-range
// BT.601. The alpha plane after them is not written. Large pictures (4K)
// are converted in bands of rows on a few threads, with the same result.
// Returns 0, or -1 for a null address or a size of 0 or less.
int32_t QvImage_BgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height);

// Ordinal 2: scales the region of one 8-bit plane by the factors (linear
// interpolation, the only one served: 2) and writes the result from the top
// left of the destination, covering at most dstSize. The region must lie
// inside the source. Returns 0, or -1 when the call is refused (null
// address, empty or outside region, sizes or factors of 0 or less, a stride
// shorter than its row, another interpolation).
int32_t QvImage_ResizePlane(const uint8_t* src, QvImageSize srcSize, int32_t srcStride, const QvImageRect* region,
                            uint8_t* dst, int32_t dstStride, QvImageSize dstSize, double xFactor, double yFactor,
                            int32_t interpolation);
}

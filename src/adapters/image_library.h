// The engine's way to the image library: the BGRA to YV12 conversion and
// the linear resize of one plane.
#pragma once

#include <cstdint>

namespace kelvo::adapters {

struct PlaneSize {
  int32_t width;
  int32_t height;
};

struct PlaneRegion {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// width x height BGRA pixels into a YV12 frame block of that size; false
// when the image library refuses the call.
bool ConvertBgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) noexcept;

// Scales the region of one 8-bit plane by the factors into the top left of
// the destination; false when the image library refuses the call.
bool ResizePlaneLinear(const uint8_t* source, PlaneSize sourceSize, int32_t sourceStride, const PlaneRegion& region,
                       uint8_t* target, int32_t targetStride, PlaneSize targetSize, double xFactor,
                       double yFactor) noexcept;

}  // namespace kelvo::adapters

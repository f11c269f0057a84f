// RGB to limited-range BT.601 YUV, the colour matrix that the engine's
// converters and common decoders assume when a stream says nothing else.
#pragma once

#include <cstdint>

namespace kelvo::host {

struct Rgb {
  uint8_t r, g, b;
};

struct Yuv {
  uint8_t y, u, v;
};

inline uint8_t ClampByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

inline Yuv RgbToYuv(Rgb c) {
  const int r = c.r, g = c.g, b = c.b;
  return {ClampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          ClampByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          ClampByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

}  // namespace kelvo::host

// How the scaler's pixel format codes lay out their samples: which planes
// a format has, how its chroma is subsampled, where each sample sits in a
// packed pixel. The scaler checks its arguments against it.
#pragma once

#include <cstdint>

namespace codeckit {

enum class Family { kYuv, kRgb };

struct PixelLayout {
  int32_t code;
  Family family;
  int32_t planeCount;     // 1 packed, 2 Y + interleaved U/V, 3 Y, U, V
  int32_t chromaShiftX;   // YUV: log2 of the horizontal chroma subsampling
  int32_t chromaShiftY;   // YUV: log2 of the vertical chroma subsampling
  int32_t bytesPerPixel;  // plane 0: bytes per pixel (packed 4:2:2: 2)
  // Packed RGB: byte offsets of R, G, B in a pixel.
  int32_t red, green, blue;
  // Packed 4:2:2: byte offsets in a two-pixel group of four bytes.
  int32_t luma0, chromaU, luma1, chromaV;
};

// Null for a code outside the scaler's table.
const PixelLayout* FindLayout(int32_t code) noexcept;

}  // namespace codeckit

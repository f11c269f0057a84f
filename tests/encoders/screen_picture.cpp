/*
 * Paints a repeatable desktop picture into three planes owned by the object and hands it out
 * through a frame record that points into them. The constructor sizes the planes and fills in the
 * record, Draw() overwrites the pixels in place, and Plane() copies one plane without its padding.
 * Since the buffers are reused, a caller that needs a frame later must copy it before the next
 * Draw().
 */
#include "screen_picture.h"

#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::test {
namespace {

constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 10;
constexpr int kLineHeight = 14;
constexpr int kScrollRowsPerFrame = 3;

// Mixes the bits with no state, so a glyph number gives the same shape in every frame and every
// run.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Dark text on a light page: whether pixel (gx, gy) of glyph g is inked.
bool Inked(uint32_t glyph, int gx, int gy) {
  const uint32_t bits = Hash(glyph);
  // Column 0 and rows 0 and 9 stay blank, which keeps neighbouring glyphs apart.
  if (gx == 0 || gy == 0 || gy >= kGlyphHeight - 1) return false;
  // Bits 0 to 3 choose the inked columns; columns 4 and 5 reuse bits 0 and 1.
  const bool vertical = ((bits >> (gx % 4)) & 1U) != 0 && gy > 1;
  // Bits 8 to 15 choose the inked rows, but a glyph with bits 12 and 13 both clear gets no
  // horizontal strokes.
  const bool horizontal = ((bits >> (8 + gy % 8)) & 1U) != 0 && (bits & 0x3000U) != 0;
  return vertical || horizontal;
}

}  // namespace

ScreenPicture::ScreenPicture(int32_t width, int32_t height, int32_t stridePadding) : width_(width), height_(height) {
  // With width 320 and padding 32, luma rows are 352 bytes apart and chroma rows 160 + 16 = 176.
  const int32_t lumaStride = width + stridePadding;
  const int32_t chromaStride = (width + 1) / 2 + stridePadding / 2;
  const int32_t chromaRows = (height + 1) / 2;
  y_.assign(static_cast<size_t>(lumaStride) * static_cast<size_t>(height), 0);
  u_.assign(static_cast<size_t>(chromaStride) * static_cast<size_t>(chromaRows), 128);
  v_.assign(static_cast<size_t>(chromaStride) * static_cast<size_t>(chromaRows), 128);
  record_.mediaType = kMediaTypeVideo;
  record_.formatKind = kFormatKindPlanar;
  // These pointers stay valid because Draw() writes into the vectors without resizing them.
  record_.planar.planes[0] = y_.data();
  record_.planar.planes[1] = u_.data();
  record_.planar.planes[2] = v_.data();
  record_.planar.width = width;
  record_.planar.height = height;
  record_.planar.strides[0] = lumaStride;
  record_.planar.strides[1] = chromaStride;
  record_.planar.strides[2] = chromaStride;
  record_.presentationTime = kTimeNotSet;
  record_.decodeTime = kTimeNotSet;
}

FrameRecord& ScreenPicture::Draw(int index) {
  const int32_t stride = record_.planar.strides[0];
  // At 320x240 the window covers columns 40 to 279 and rows 30 to 215, with the title bar in rows
  // 30 to 47.
  const int windowLeft = width_ / 8;
  const int windowTop = height_ / 8;
  const int windowRight = width_ - width_ / 8;
  const int windowBottom = height_ - height_ / 10;
  const int titleBottom = windowTop + 18;
  const int scroll = index * kScrollRowsPerFrame;
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = y_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < width_; ++x) {
      uint8_t value = static_cast<uint8_t>(60 + (y * 40) / (height_ > 0 ? height_ : 1));  // desktop gradient
      if (x >= windowLeft && x < windowRight && y >= windowTop && y < windowBottom) {
        if (y < titleBottom) {
          value = 48;
        } else {
          value = 235;
          const int py = y - titleBottom + scroll;
          const int line = py / kLineHeight;
          const int gy = py % kLineHeight;
          const int column = (x - windowLeft - 8) / kGlyphWidth;
          // Tested before Inked() is called, as left of the text margin the column and the
          // remainder can be negative.
          const bool inText = x >= windowLeft + 8 && x < windowRight - 8 && gy < kGlyphHeight;
          if (inText && Inked(static_cast<uint32_t>(line * 997 + column), (x - windowLeft - 8) % kGlyphWidth, gy)) {
            value = 30;
          }
        }
      }
      row[x] = value;
    }
  }
  const int32_t chromaStride = record_.planar.strides[1];
  for (int y = 0; y < (height_ + 1) / 2; ++y) {
    for (int x = 0; x < (width_ + 1) / 2; ++x) {
      // A chroma sample stands for the luma position at twice its coordinates. Nothing here
      // depends on index, so frames differ in luma alone.
      const bool title = 2 * x >= windowLeft && 2 * x < windowRight && 2 * y >= windowTop && 2 * y < titleBottom;
      const bool desktop = !(2 * x >= windowLeft && 2 * x < windowRight && 2 * y >= windowTop && 2 * y < windowBottom);
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(chromaStride) + static_cast<size_t>(x);
      u_[at] = title ? 170 : desktop ? 150 : 128;
      v_[at] = title ? 110 : desktop ? 100 : 128;
    }
  }
  return record_;
}

std::vector<uint8_t> ScreenPicture::Plane(int p) const {
  const std::vector<uint8_t>& data = p == 0 ? y_ : p == 1 ? u_ : v_;
  const int32_t w = p == 0 ? width_ : (width_ + 1) / 2;
  const int32_t h = p == 0 ? height_ : (height_ + 1) / 2;
  const int32_t stride = record_.planar.strides[p];
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(out.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                data.data() + static_cast<size_t>(y) * static_cast<size_t>(stride), static_cast<size_t>(w));
  }
  return out;
}

}  // namespace kelvo::test

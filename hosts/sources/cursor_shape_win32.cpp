/*
 * Turns a Windows cursor handle into a CursorShape with premultiplied B G R A pixels. The cursor's
 * bitmaps are read through a screen device context; colour cursors take their alpha from the image
 * or, failing that, from the mask, and monochrome ones are built from the two halves of the mask.
 * Any step that fails yields nullopt, and the bitmaps and the context are released on every path.
 */
#include "cursor_shape_win32.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace kelvo::host {

namespace {

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Holds the screen's device context for a scope. GetDC can fail, so Get may return null and
// callers check it.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// The bitmap's rows top-down as 32-bit B G R A; a 1-bit mask reads as black or white pixels.
bool ReadPixels(HDC dc, HBITMAP bitmap, int width, int height, std::vector<uint8_t>* pixels) {
  BITMAPINFO layout{};
  layout.bmiHeader.biSize = sizeof layout.bmiHeader;
  layout.bmiHeader.biWidth = width;
  // A negative height asks for rows from the top down; a positive one would deliver the image
  // upside down.
  layout.bmiHeader.biHeight = -height;
  layout.bmiHeader.biPlanes = 1;
  layout.bmiHeader.biBitCount = 32;
  layout.bmiHeader.biCompression = BI_RGB;
  pixels->assign(static_cast<size_t>(width) * height * 4, 0);
  // Fewer rows than asked for count as a failure.
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels->data(), &layout, DIB_RGB_COLORS) == height;
}

bool HasAlpha(const std::vector<uint8_t>& bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4) {
    if (bgra[i] != 0) return true;
  }
  return false;
}

// Scales each colour by its alpha, rounded to nearest: 200 at alpha 128 becomes (25600 + 127) /
// 255 = 100.
void Premultiply(std::vector<uint8_t>& bgra) {
  for (size_t i = 0; i < bgra.size(); i += 4) {
    const unsigned alpha = bgra[i + 3];
    for (size_t c = 0; c < 3; ++c) bgra[i + c] = static_cast<uint8_t>((bgra[i + c] * alpha + 127) / 255);
  }
}

// A pixel whose AND-mask bit is set lets the screen through.
bool Transparent(const std::vector<uint8_t>& mask, size_t pixel) { return mask[pixel * 4] != 0; }

}  // namespace

std::optional<CursorShape> ReadCursorShape(HCURSOR cursor) {
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return std::nullopt;
  // GetIconInfo hands over copies of both bitmaps that the caller must delete, so they get owners
  // before the first return that could leak them.
  const OwnedBitmap maskBitmap(info.hbmMask);
  const OwnedBitmap colourBitmap(info.hbmColor);
  BITMAP mask{};
  if (!maskBitmap || GetObjectW(maskBitmap.get(), sizeof mask, &mask) == 0) return std::nullopt;
  CursorShape shape;
  shape.width = mask.bmWidth;
  // A monochrome cursor's mask holds the AND rows above the XOR rows.
  shape.height = colourBitmap ? mask.bmHeight : mask.bmHeight / 2;
  shape.hotspotX = static_cast<int>(info.xHotspot);
  shape.hotspotY = static_cast<int>(info.yHotspot);
  if (shape.width <= 0 || shape.height <= 0) return std::nullopt;

  ScreenDc dc;
  std::vector<uint8_t> maskPixels;
  // Reads the mask at its full height, which for a monochrome cursor includes the XOR rows needed
  // below.
  if (!dc.Get() || !ReadPixels(dc.Get(), maskBitmap.get(), mask.bmWidth, mask.bmHeight, &maskPixels)) {
    return std::nullopt;
  }
  const size_t count = static_cast<size_t>(shape.width) * shape.height;
  if (colourBitmap) {
    if (!ReadPixels(dc.Get(), colourBitmap.get(), shape.width, shape.height, &shape.bgra)) return std::nullopt;
    // An image whose alpha is zero throughout carries no alpha of its own, so the mask decides
    // between clear and opaque. This must come before Premultiply, which would turn every colour
    // black.
    if (!HasAlpha(shape.bgra)) {
      for (size_t p = 0; p < count; ++p) shape.bgra[p * 4 + 3] = Transparent(maskPixels, p) ? 0 : 255;
    }
    Premultiply(shape.bgra);
    return shape;
  }
  shape.bgra.assign(count * 4, 0);
  for (size_t p = 0; p < count; ++p) {
    const bool transparent = Transparent(maskPixels, p);
    // The XOR half starts count pixels in: a 32 by 64 mask is a 32 by 32 cursor, and pixel 0 has
    // its XOR value at pixel 1024.
    const bool xorSet = maskPixels[(count + p) * 4] != 0;
    if (transparent && !xorSet) continue;
    // AND clear gives white or black by the XOR bit. With both bits set the screen would be
    // inverted, which a fixed colour cannot express, so such a pixel becomes opaque black. Alpha
    // is 255 here, so no premultiplying is needed.
    const uint8_t grey = !transparent && xorSet ? 255 : 0;
    shape.bgra[p * 4] = shape.bgra[p * 4 + 1] = shape.bgra[p * 4 + 2] = grey;
    shape.bgra[p * 4 + 3] = 255;
  }
  return shape;
}

}  // namespace kelvo::host

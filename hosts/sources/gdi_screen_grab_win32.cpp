/*
 * Copies the primary screen into a DIB section whose pixels the process can read directly. The
 * opening function gathers the device contexts and the bitmap, gives back what it has when a step
 * fails, and otherwise hands them to a grabber that owns them until it is destroyed. The size is
 * measured once, at opening, and each grab overwrites the same pixel memory.
 */
#include <windows.h>

#include "gdi_screen_grab.h"

namespace kelvo::host {

namespace {

class GdiScreenGrab final : public ScreenGrabber {
 public:
  GdiScreenGrab(HDC screen, HDC memory, HBITMAP bitmap, HGDIOBJ previous, uint8_t* pixels, int width, int height)
      : screen_(screen),
        memory_(memory),
        bitmap_(bitmap),
        previous_(previous),
        pixels_(pixels),
        width_(width),
        height_(height) {}
  ~GdiScreenGrab() override {
    // GDI does not delete a bitmap that is still selected into a device context, so the original
    // one goes back in first.
    SelectObject(memory_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
    ReleaseDC(nullptr, screen_);
  }
  GdiScreenGrab(const GdiScreenGrab&) = delete;
  GdiScreenGrab& operator=(const GdiScreenGrab&) = delete;

  std::string Method() const override { return "GDI BitBlt"; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const uint8_t* Grab() override {
    // CAPTUREBLT: layered windows too, as the user sees them.
    if (!BitBlt(memory_, 0, 0, width_, height_, screen_, 0, 0, SRCCOPY | CAPTUREBLT)) return nullptr;
    // GDI may batch drawing calls; the flush makes sure the blit has finished before the CPU reads
    // the DIB's memory.
    GdiFlush();
    return pixels_;
  }

 private:
  HDC screen_;
  HDC memory_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  uint8_t* pixels_;
  int width_;
  int height_;
};

}  // namespace

std::unique_ptr<ScreenGrabber> OpenGdiScreenGrab(std::string* why) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) {
    *why = "GDI: the system reports no screen";
    return nullptr;
  }
  HDC screen = GetDC(nullptr);
  if (!screen) {
    *why = "GDI: no device context for the screen";
    return nullptr;
  }
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
  // Without a memory context the bitmap is null as well, so this branch covers both failures; the
  // screen's context is released either way.
  if (!bitmap || !pixels) {
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    *why = "GDI: no bitmap of the screen's size";
    return nullptr;
  }
  HGDIOBJ previous = SelectObject(memory, bitmap);
  return std::make_unique<GdiScreenGrab>(screen, memory, bitmap, previous, static_cast<uint8_t*>(pixels), width,
                                         height);
}

}  // namespace kelvo::host

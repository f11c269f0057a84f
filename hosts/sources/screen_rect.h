// A rectangle of the X screen in root-window pixels.
#pragma once

#include <algorithm>
#include <string>

namespace kelvo::host {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool Empty() const noexcept { return width <= 0 || height <= 0; }
  // "WxH+X+Y", as X geometry is written.
  std::string Text() const {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
  }
};

// The part of the rectangle on a screen of this size, its width and height
// rounded down to even numbers (the encoders' 4:2:0 pictures need them).
inline ScreenRect ClipToScreen(const ScreenRect& rect, int screenWidth, int screenHeight) {
  const int left = std::max(rect.x, 0);
  const int top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, screenWidth);
  const int bottom = std::min(rect.y + rect.height, screenHeight);
  if (right <= left || bottom <= top) return ScreenRect{left, top, 0, 0};
  return ScreenRect{left, top, (right - left) & ~1, (bottom - top) & ~1};
}

}  // namespace kelvo::host

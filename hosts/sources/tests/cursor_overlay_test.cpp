// The cursor drawn into a B G R A frame: premultiplied "over" per pixel,
// the hot spot at the pointer (in a frame of part of the screen too),
// clipped at every edge, nothing drawn while
// the cursor is hidden or has no shape yet.
#include "cursor_overlay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kelvo::host {
namespace {

using Pixel = std::array<uint8_t, 4>;

CursorShape SolidShape(int width, int height, Pixel bgra) {
  CursorShape shape;
  shape.width = width;
  shape.height = height;
  for (int i = 0; i < width * height; ++i) shape.bgra.insert(shape.bgra.end(), bgra.begin(), bgra.end());
  return shape;
}

struct Frame {
  int width;
  int height;
  std::vector<uint8_t> bytes;
  Frame(int w, int h, Pixel fill) : width(w), height(h) {
    for (int i = 0; i < w * h; ++i) bytes.insert(bytes.end(), fill.begin(), fill.end());
  }
  Pixel At(int x, int y) const {
    const uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  int CountNot(Pixel value) const {
    int count = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) count += At(x, y) != value;
    }
    return count;
  }
};

TEST(CompositeCursor, PremultipliedOverPerPixel) {
  const Pixel background{200, 100, 50, 7};
  const struct {
    const char* name;
    Pixel cursor;
    Pixel expected;
  } cases[] = {
      {"opaque replaces", {10, 20, 30, 255}, {10, 20, 30, 7}},
      {"transparent keeps", {0, 0, 0, 0}, background},
      // 200 * (255 - 128) / 255 = 99.6 -> 100, plus the premultiplied colour.
      {"half alpha blends", {64, 0, 128, 128}, {164, 50, 153, 7}},
      {"white over white stays white", {255, 255, 255, 255}, {255, 255, 255, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame(8, 8, background);
    CompositeCursor(SolidShape(2, 2, c.cursor), 3, 4, frame.bytes.data(), 8, 8, 8 * 4);
    for (auto [x, y] : {std::pair{3, 4}, {4, 4}, {3, 5}, {4, 5}}) EXPECT_EQ(frame.At(x, y), c.expected);
    EXPECT_EQ(frame.At(2, 4), background);
    EXPECT_EQ(frame.At(5, 5), background);
    EXPECT_EQ(frame.At(3, 6), background);
  }
}

TEST(CompositeCursor, ClippedAtEveryEdge) {
  const Pixel background{1, 2, 3, 4};
  const Pixel cursor{9, 9, 9, 255};
  const struct {
    const char* name;
    int left, top;
    int drawn;
  } cases[] = {
      {"top-left corner, half outside", -2, -2, 4},
      {"bottom-right corner", 14, 6, 4},
      {"left edge", -3, 3, 4},
      {"wholly outside", 16, 0, 0},
      {"wholly above", 0, -4, 0},
      {"inside", 5, 2, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A guard row after the frame catches a write past its end.
    const int width = 16, height = 8;
    Frame frame(width, height + 1, background);
    CompositeCursor(SolidShape(4, 4, cursor), c.left, c.top, frame.bytes.data(), width, height, width * 4);
    EXPECT_EQ(frame.CountNot(background), c.drawn);
  }
}

TEST(CursorOverlay, DrawsTheShapeWithItsHotSpotAtThePointerWhileVisible) {
  const Pixel background{0, 0, 0, 0};
  CursorShape shape = SolidShape(3, 3, {255, 255, 255, 255});
  shape.hotspotX = 1;
  shape.hotspotY = 2;
  CursorOverlay overlay;
  Frame frame(10, 10, background);
  overlay.Draw(frame.bytes.data(), 10, 10, 40);
  EXPECT_EQ(frame.CountNot(background), 0) << "nothing known yet";

  CursorState state;
  state.x = 5;
  state.y = 5;
  overlay.SetState(state);
  overlay.Draw(frame.bytes.data(), 10, 10, 40);
  EXPECT_EQ(frame.CountNot(background), 0) << "no shape yet";

  overlay.SetShape(shape);
  overlay.Draw(frame.bytes.data(), 10, 10, 40);
  EXPECT_EQ(frame.CountNot(background), 9);
  EXPECT_NE(frame.At(4, 3), background) << "the shape's first pixel lies hot spot left of and above the pointer";
  EXPECT_NE(frame.At(6, 5), background);
  EXPECT_EQ(frame.At(6, 6), background);

  // A frame of part of the screen: the pointer at (5, 5) of the screen is
  // at (2, 3) of a frame that starts at (3, 2).
  Frame part(10, 10, background);
  overlay.Draw(part.bytes.data(), 10, 10, 40, 3, 2);
  EXPECT_EQ(part.CountNot(background), 9);
  EXPECT_NE(part.At(1, 1), background);
  EXPECT_NE(part.At(3, 3), background);
  EXPECT_EQ(part.At(4, 3), background);
  EXPECT_EQ(part.At(3, 4), background);

  Frame hidden(10, 10, background);
  state.visible = false;
  overlay.SetState(state);
  overlay.Draw(hidden.bytes.data(), 10, 10, 40);
  EXPECT_EQ(hidden.CountNot(background), 0);
}

}  // namespace
}  // namespace kelvo::host

/*
 * Reads a number back from a picture by comparing its digits as bit patterns. PanelFor derives the
 * cell size and digit count from the picture's size, and ReadGlyph samples a digit into 35 bits.
 * DigitGlyphs does the same with reference frames rendered at that size, and ReadPatternCounter
 * looks each digit up among them and joins the values, leftmost first.
 */
#include "pattern_counter.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "test_pattern.h"

namespace kelvo::e2e {

namespace {

constexpr int kColumns = 5;
constexpr int kRows = 7;
constexpr int kMaxDigits = 6;
using Glyph = std::bitset<kColumns * kRows>;

// The panel's geometry, as the pattern lays it out for a picture size.
struct Panel {
  int scale = 0;
  int digits = 0;
  int CellLeft(int digit, int column) const { return scale * 2 + digit * (kColumns + 1) * scale + column * scale; }
  int CellTop(int row) const { return scale + row * scale; }
};

Panel PanelFor(int width, int height) {
  Panel panel;
  // The scale is even and at least 2: height 360 gives 4, while height 270 gives 3, rounded down
  // to 2.
  panel.scale = std::max(2, (height / 90) & ~1);
  // At 640x360 this is (640 - 8) / 24 = 26, capped at 6; a picture too narrow for one digit gives
  // 0.
  panel.digits = std::clamp((width - 2 * panel.scale) / ((kColumns + 1) * panel.scale), 0, kMaxDigits);
  return panel;
}

// A cell is lit when its centre is bright: white on black in the panel.
template <typename Brightness>
Glyph ReadGlyph(const Panel& panel, int digit, Brightness brightness) {
  Glyph glyph;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int x = panel.CellLeft(digit, column) + panel.scale / 2;
      const int y = panel.CellTop(row) + panel.scale / 2;
      glyph[static_cast<size_t>(row * kColumns + column)] = brightness(x, y) > 128;
    }
  }
  return glyph;
}

// The ten digit shapes, from the pattern's own frames 0 to 9 (last digit).
std::array<Glyph, 10> DigitGlyphs(int width, int height, const Panel& panel) {
  const host::TestPattern pattern(width, height);
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  std::array<Glyph, 10> glyphs;
  for (int value = 0; value < 10; ++value) {
    pattern.RenderBgra(value, bgra.data(), width * 4);
    // The offset of 1 picks the green byte of a BGRA pixel.
    glyphs[static_cast<size_t>(value)] = ReadGlyph(panel, panel.digits - 1, [&](int x, int y) {
      return bgra[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 1];
    });
  }
  return glyphs;
}

}  // namespace

std::optional<int64_t> ReadPatternCounter(const GreyPicture& picture) {
  const Panel panel = PanelFor(picture.width, picture.height);
  // Must come before DigitGlyphs, which reads digit number digits - 1 and would sample at a
  // negative x if there were none.
  if (panel.digits == 0 || !picture.pixels) return std::nullopt;
  const std::array<Glyph, 10> glyphs = DigitGlyphs(picture.width, picture.height, panel);
  int64_t value = 0;
  for (int digit = 0; digit < panel.digits; ++digit) {
    const Glyph seen = ReadGlyph(panel, digit, [&](int x, int y) {
      return picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) + static_cast<size_t>(x)];
    });
    // The match is exact: one of the 35 cells read differently is enough to return no number.
    const auto match = std::find(glyphs.begin(), glyphs.end(), seen);
    if (match == glyphs.end()) return std::nullopt;
    value = value * 10 + (match - glyphs.begin());
  }
  return value;
}

}  // namespace kelvo::e2e

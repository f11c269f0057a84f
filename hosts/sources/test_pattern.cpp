/*
 * Computes the test picture from the frame number and the picture size alone, so the same frame
 * can be drawn again at any time for comparison. The still background is painted per pixel, while
 * the moving parts are a list of coloured rectangles in painting order. RenderBgra puts both into
 * a B G R A buffer; TestPatternFrames fills the same rectangles into a copy of a background
 * converted beforehand.
 */
#include "test_pattern.h"

#include <algorithm>
#include <cstring>

namespace kelvo::host {

namespace {

constexpr Rgb kBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
constexpr Rgb kWhite{235, 235, 235};
constexpr Rgb kBlack{0, 0, 0};
constexpr int kDigitColumns = 5;
constexpr int kDigitRows = 7;
constexpr int kMaxDigits = 6;

// 5x7 digits, one byte a row, bit 4 the leftmost column.
constexpr uint8_t kFont[10][kDigitRows] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};

// Clears the lowest bit, so 7 becomes 6 and 6 stays.
int EvenDown(int value) { return value & ~1; }

void PutBgra(uint8_t* p, Rgb c) { p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255; }

}  // namespace

TestPattern::TestPattern(int width, int height)
    : width_(width), height_(height), barsHeight_(EvenDown(height * 2 / 3)) {
  // At 1280 x 720 the scale is 8 and a cell 48 pixels, so 26 digits would fit and the clamp leaves
  // 6. A picture too narrow for one digit gets 0, which turns the counter off.
  digitScale_ = std::max(2, EvenDown(height / 90));
  const int cell = (kDigitColumns + 1) * digitScale_;
  digits_ = std::clamp((width - 2 * digitScale_) / cell, 0, kMaxDigits);
}

void TestPattern::RenderBackground(uint8_t* bgra, int strideBytes) const {
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = bgra + static_cast<size_t>(y) * strideBytes;
    for (int x = 0; x < width_; ++x) {
      Rgb color;
      if (y < barsHeight_) {
        // Bar edges on even columns.
        color = kBars[std::min(7, (EvenDown(x) * 8) / width_)];
      } else {
        // The ramp starts at 16; at width 1280 the last pair of columns gets 16 + 1278 * 219 /
        // 1279 = 234. The max avoids a division by zero at width 1.
        const auto grey = static_cast<uint8_t>(16 + (EvenDown(x) * 219) / std::max(1, width_ - 1));
        color = {grey, grey, grey};
      }
      PutBgra(row + static_cast<size_t>(x) * 4, color);
    }
  }
}

void TestPattern::AddCounter(int64_t frame, std::vector<std::pair<Rect, Rgb>>& parts) const {
  if (digits_ == 0) return;
  const int s = digitScale_;
  const int cell = (kDigitColumns + 1) * s;
  // The panel goes in before the digits, which would otherwise be painted over.
  parts.push_back({{0, 0, digits_ * cell + s * 2, (kDigitRows + 2) * s}, kBlack});
  int64_t value = frame < 0 ? 0 : frame;
  // Digits are taken from the right, so short numbers get leading zeros and long ones lose their
  // top digits: with six places, 1234567 shows as 234567.
  for (int d = digits_ - 1; d >= 0; --d) {
    const int digit = static_cast<int>(value % 10);
    value /= 10;
    const int x0 = s * 2 + d * cell;
    for (int row = 0; row < kDigitRows; ++row) {
      // Runs of lit columns become one rectangle each.
      int col = 0;
      while (col < kDigitColumns) {
        if (!(kFont[digit][row] & (0x10 >> col))) {
          ++col;
          continue;
        }
        const int first = col;
        while (col < kDigitColumns && (kFont[digit][row] & (0x10 >> col))) ++col;
        // Lit columns 1 to 3 end with first = 1 and col = 4, giving one rectangle 3 * s wide.
        parts.push_back({{x0 + first * s, s + row * s, (col - first) * s, s}, kWhite});
      }
    }
  }
}

std::vector<std::pair<Rect, Rgb>> TestPattern::Overlay(int64_t frame) const {
  std::vector<std::pair<Rect, Rgb>> parts;
  const int box = std::max(2, EvenDown(std::min(width_, height_) / 8));
  const int travel = std::max(2, width_ - box);
  // The box starts again at the left before it would cross the right edge. At 1280 x 720 box is 90
  // and travel 1190: frame 297 gives x = 1188, frame 298 gives 1192 % 1190 = 2.
  const int x = EvenDown(static_cast<int>((frame * 4) % travel));
  const int y = std::min(EvenDown(barsHeight_ / 2), std::max(0, height_ - box));
  parts.push_back({{x, y, std::min(box, width_ - x), std::min(box, height_ - y)}, kWhite});
  AddCounter(frame, parts);
  return parts;
}

void TestPattern::RenderBgra(int64_t frame, uint8_t* bgra, int strideBytes) const {
  RenderBackground(bgra, strideBytes);
  for (const auto& [rect, color] : Overlay(frame)) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        PutBgra(bgra + static_cast<size_t>(y) * strideBytes + static_cast<size_t>(x) * 4, color);
      }
    }
  }
}

TestPatternFrames::TestPatternFrames(const PixelFormat& format, int width, int height)
    : pattern_(width, height), background_(format, width, height), image_(format, width, height) {
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
  pattern_.RenderBackground(bgra.data(), width * 4);
  background_.FromBgra(bgra.data(), width * 4);
}

const FrameImage& TestPatternFrames::Render(int64_t frame) {
  // Copying the whole background also wipes the previous frame's overlay. The returned reference
  // is to the one image_, so the next call overwrites its pixels.
  image_.CopyPixelsFrom(background_);
  for (const auto& [rect, color] : pattern_.Overlay(frame)) image_.FillRect(rect, color);
  return image_;
}

}  // namespace kelvo::host

// The moving test picture: colour bars over a grey ramp, a white box that
// moves four pixels a frame, and the frame number in a black panel at the
// top left. Every edge lies on even coordinates, so 4:2:0 and 4:2:2
// layouts carry it without chroma bleeding and a decoded frame can be
// compared with the reference pixel for pixel.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bt601.h"
#include "frame_image.h"

namespace kelvo::host {

class TestPattern {
 public:
  TestPattern(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The still part: bars and ramp.
  void RenderBackground(uint8_t* bgra, int strideBytes) const;
  // The parts that move with frame n, to be drawn over the background in order.
  std::vector<std::pair<Rect, Rgb>> Overlay(int64_t frame) const;
  // The reference picture of frame n: background and overlay.
  void RenderBgra(int64_t frame, uint8_t* bgra, int strideBytes) const;

 private:
  void AddCounter(int64_t frame, std::vector<std::pair<Rect, Rgb>>& parts) const;

  int width_;
  int height_;
  int barsHeight_;
  int digitScale_;
  int digits_;
};

// Frames of the pattern in one pixel format, made cheaply: the background
// is converted once, each frame copies it and draws the overlay.
class TestPatternFrames {
 public:
  TestPatternFrames(const PixelFormat& format, int width, int height);

  const FrameImage& Render(int64_t frame);
  const PixelFormat& Format() const { return image_.Format(); }

 private:
  TestPattern pattern_;
  FrameImage background_;
  FrameImage image_;
};

}  // namespace kelvo::host

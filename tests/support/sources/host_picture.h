// Test pictures in the pixel formats of the FOURCC table: what a host
// delivers (tightly packed planes, top row first) and YUV 4:2:0 results,
// with the smooth patterns and solid colours that the picture tests use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/records.h"

namespace kelvo::test {

struct Rgb {
  uint8_t r, g, b;
};

// A picture in one of the scaler's pixel format codes: planes without
// padding, first row at the top.
struct HostPicture {
  int32_t pixelFormat = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<std::vector<uint8_t>> planes;

  int32_t PlaneStride(size_t plane) const;
  int32_t PlaneRows(size_t plane) const;
  // The first rows only (the conversion drops an odd last row).
  HostPicture TopRows(int32_t rows) const;
  // A rectangle of a packed picture.
  HostPicture Crop(int32_t x, int32_t y, int32_t cropWidth, int32_t cropHeight) const;
};

// Planar YUV 4:2:0, strides equal to the plane widths.
struct Yuv420 {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> y, u, v;
};

// A smooth picture in the format: luma and both chroma components (or R, G,
// B) run along different directions, so that swapped planes, a flip or a
// misplaced row show as large differences.
HostPicture MakePattern(int32_t pixelFormat, int32_t width, int32_t height);
// One colour everywhere, given as R'G'B' (YUV formats take its BT.601
// limited-range value).
HostPicture MakeSolid(int32_t pixelFormat, int32_t width, int32_t height, Rgb colour);

// Limited-range BT.601 of a colour, unrounded.
struct YuvValue {
  double y, u, v;
};
YuvValue YuvOf(Rgb colour);
bool IsYuvFormat(int32_t pixelFormat);

// The picture of a planar YUV 4:2:0 frame record (planes 0, 1, 2 = Y, U, V).
Yuv420 YuvOfFrame(const FrameRecord& frame);

// Largest difference of one sample between two pictures of the same size
// (a huge value when the sizes differ), per plane.
struct PlaneDifference {
  int y, u, v;
  int Max() const;
};
PlaneDifference Difference(const Yuv420& a, const Yuv420& b);

// Largest distance of any sample from a constant value, per plane.
PlaneDifference DistanceFrom(const Yuv420& picture, YuvValue value);

std::string Describe(const PlaneDifference& difference);

}  // namespace kelvo::test

/*
 * Generates test pictures in several pixel formats and measures how far decoded YUV 4:2:0 pictures
 * lie from them. A table of layouts drives everything: the builders ask a callback for the value
 * at a luma position and place it by the table's offsets, while PlaneStride and PlaneRows derive
 * the matching plane sizes. Builders and size methods must agree, since copying and cropping index
 * the planes by those sizes. Chroma dimensions round up throughout, so odd sizes keep their last
 * column and row.
 */
#include "host_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kelvo::test {

namespace {

// Offsets count bytes within one pixel, or within a four-byte group of two pixels for packed
// 4:2:2. -1 marks a component the layout does not have.
struct Layout {
  int32_t code;
  bool yuv;
  int32_t planes;                          // 1 packed, 2 NV12, 3 YUV 4:2:0
  int32_t bytes;                           // plane 0 bytes per pixel
  int32_t red, green, blue, alpha;         // packed RGB offsets
  int32_t luma0, chromaU, luma1, chromaV;  // packed 4:2:2 offsets
};

constexpr Layout kLayouts[] = {
    {0, true, 3, 1, -1, -1, -1, -1, -1, -1, -1, -1},  {1, true, 1, 2, -1, -1, -1, -1, 0, 1, 2, 3},
    {3, false, 1, 3, 2, 1, 0, -1, -1, -1, -1, -1},    {17, true, 1, 2, -1, -1, -1, -1, 1, 0, 3, 2},
    {25, true, 2, 1, -1, -1, -1, -1, -1, -1, -1, -1}, {27, false, 1, 4, 1, 2, 3, 0, -1, -1, -1, -1},
    {28, false, 1, 4, 0, 1, 2, 3, -1, -1, -1, -1},    {30, false, 1, 4, 2, 1, 0, 3, -1, -1, -1, -1},
};

// Throws for a code outside the table, and so do the functions that look up a format through it.
const Layout& LayoutOf(int32_t code) {
  for (const Layout& layout : kLayouts) {
    if (layout.code == code) return layout;
  }
  throw std::invalid_argument("unknown pixel format code");
}

// Rounds up, so a width of 5 has 3 chroma samples.
int32_t Half(int32_t n) { return (n + 1) / 2; }

// The test signal: components along different directions, each within
// [lo, hi] so that nothing clips. Ramps are linear; zig-zags rise and fall
// steeply (a period of 32 pixels), so that a row or column out of place
// shows as a large difference while bilinear implementations still agree.
uint8_t Ramp(int32_t position, int32_t extent, int32_t lo, int32_t hi) {
  // Avoids dividing by zero for a single position and takes the middle value instead.
  if (extent <= 1) return static_cast<uint8_t>((lo + hi) / 2);
  // lo may exceed hi for a falling ramp: position 2 of 5 from 150 to 106 gives 150 - 44 * 2 / 4 =
  // 128. The last position hits hi exactly.
  return static_cast<uint8_t>(lo + (hi - lo) * position / (extent - 1));
}

uint8_t Zigzag(int32_t position, int32_t lo, int32_t hi) {
  constexpr int32_t kHalfPeriod = 16;
  // Positions must not be negative, or the remainder would be negative too. Position 20 from 60 to
  // 190 is 12 steps up on the falling side: 60 + 130 * 12 / 16 = 157 in integer arithmetic.
  const int32_t phase = position % (2 * kHalfPeriod);
  const int32_t rising = phase <= kHalfPeriod ? phase : 2 * kHalfPeriod - phase;
  return static_cast<uint8_t>(lo + (hi - lo) * rising / kHalfPeriod);
}

Rgb PatternRgb(int32_t x, int32_t y, int32_t w, int32_t h) {
  // x + y runs up to w + h - 2, hence the extent w + h - 1, which puts exactly 50 in the far
  // corner of a picture larger than one pixel.
  return {Zigzag(x + 3, 30, 220), Zigzag(y + 5, 40, 210), Ramp(x + y, w + h - 1, 200, 50)};
}

// Within the RGB gamut everywhere, so that conversions to RGB do not clip.
uint8_t PatternLuma(int32_t x, int32_t y, int32_t /*w*/, int32_t /*h*/) { return Zigzag(x + 2 * y, 60, 190); }
uint8_t PatternU(int32_t x, int32_t /*y*/, int32_t w, int32_t /*h*/) { return Ramp(x, w, 150, 106); }
uint8_t PatternV(int32_t /*x*/, int32_t y, int32_t /*w*/, int32_t h) { return Ramp(y, h, 150, 106); }

// lround returns long, so the bounds are long literals to let std::clamp deduce one type.
uint8_t ToByte(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// lumaAt(x, y), uAt and vAt(x, y) with the luma position of a chroma block's top left.
template <typename LumaAt, typename UAt, typename VAt>
HostPicture BuildYuv(const Layout& layout, int32_t width, int32_t height, LumaAt lumaAt, UAt uAt, VAt vAt) {
  HostPicture picture;
  picture.pixelFormat = layout.code;
  picture.width = width;
  picture.height = height;
  const int32_t cw = Half(width);
  if (layout.planes == 1) {  // packed 4:2:2
    std::vector<uint8_t> plane(static_cast<size_t>(4 * cw) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < cw; ++x) {
        uint8_t* group = &plane[static_cast<size_t>(y * 4 * cw + 4 * x)];
        group[layout.luma0] = lumaAt(2 * x, y);
        // An odd width leaves the last group half filled, so its second luma repeats the last
        // column: at width 5, group 2 takes column 4 twice.
        group[layout.luma1] = lumaAt(std::min(2 * x + 1, width - 1), y);
        group[layout.chromaU] = uAt(2 * x, y);
        group[layout.chromaV] = vAt(2 * x, y);
      }
    }
    picture.planes.push_back(std::move(plane));
    return picture;
  }
  const int32_t ch = Half(height);
  std::vector<uint8_t> luma(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) luma[static_cast<size_t>(y * width + x)] = lumaAt(x, y);
  }
  picture.planes.push_back(std::move(luma));
  std::vector<uint8_t> u(static_cast<size_t>(cw) * static_cast<size_t>(ch));
  std::vector<uint8_t> v(u.size());
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      // Chroma is sampled at the block's top left, not averaged. Doubled positions stay inside the
      // picture even for odd sizes: at width 5 they are 0, 2 and 4.
      u[static_cast<size_t>(y * cw + x)] = uAt(2 * x, 2 * y);
      v[static_cast<size_t>(y * cw + x)] = vAt(2 * x, 2 * y);
    }
  }
  if (layout.planes == 2) {
    std::vector<uint8_t> uv(2 * u.size());
    for (size_t i = 0; i < u.size(); ++i) {
      // Two-plane formats interleave the chroma, U first, in rows of twice the chroma width.
      uv[2 * i] = u[i];
      uv[2 * i + 1] = v[i];
    }
    picture.planes.push_back(std::move(uv));
  } else {
    picture.planes.push_back(std::move(u));
    picture.planes.push_back(std::move(v));
  }
  return picture;
}

template <typename RgbAt>
HostPicture BuildRgb(const Layout& layout, int32_t width, int32_t height, RgbAt rgbAt) {
  HostPicture picture;
  picture.pixelFormat = layout.code;
  picture.width = width;
  picture.height = height;
  std::vector<uint8_t> plane(static_cast<size_t>(layout.bytes) * static_cast<size_t>(width) *
                             static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &plane[static_cast<size_t>((y * width + x) * layout.bytes)];
      const Rgb c = rgbAt(x, y);
      pixel[layout.red] = c.r;
      pixel[layout.green] = c.g;
      pixel[layout.blue] = c.b;
      // Formats without alpha carry -1 here, which must not be used as an index.
      if (layout.alpha >= 0) pixel[layout.alpha] = 255;
    }
  }
  picture.planes.push_back(std::move(plane));
  return picture;
}

int MaxDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Larger than the 255 that two bytes can differ by, so a size mismatch cannot pass as a close
  // match.
  if (a.size() != b.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

int MaxDistance(const std::vector<uint8_t>& a, double value) {
  double worst = 0;
  for (uint8_t sample : a) worst = std::max(worst, std::fabs(sample - value));
  // Rounds up so a fractional distance is not understated; the small subtraction keeps
  // floating-point noise on a whole number from adding one. 0.203 gives 1, while 2.0000000001
  // gives 2.
  return static_cast<int>(std::ceil(worst - 1e-9));
}

}  // namespace

bool IsYuvFormat(int32_t pixelFormat) { return LayoutOf(pixelFormat).yuv; }

int32_t HostPicture::PlaneStride(size_t plane) const {
  const Layout& layout = LayoutOf(pixelFormat);
  // Packed 4:2:2 rows consist of whole four-byte groups: width 5 takes 12 bytes, not 2 * 5.
  if (plane == 0) return layout.planes == 1 && layout.yuv ? 4 * Half(width) : layout.bytes * width;
  return layout.planes == 2 ? 2 * Half(width) : Half(width);
}

int32_t HostPicture::PlaneRows(size_t plane) const { return plane == 0 ? height : Half(height); }

HostPicture HostPicture::TopRows(int32_t rows) const {
  HostPicture top = *this;
  // Must come before the loop, because PlaneRows works from the new height. Cutting 5 rows to 4
  // shrinks the chroma of a 4:2:0 picture from 3 rows to 2. Rows beyond the original height would
  // be filled with zeros.
  top.height = rows;
  for (size_t p = 0; p < top.planes.size(); ++p) {
    top.planes[p].resize(static_cast<size_t>(top.PlaneStride(p)) * static_cast<size_t>(top.PlaneRows(p)));
  }
  return top;
}

HostPicture HostPicture::Crop(int32_t x, int32_t y, int32_t cropWidth, int32_t cropHeight) const {
  const Layout& layout = LayoutOf(pixelFormat);
  // Other formats share chroma between pixels, so a rectangle could start in the middle of a
  // group.
  if (layout.planes != 1 || layout.yuv) throw std::invalid_argument("crop of packed RGB pictures only");
  HostPicture cropped;
  cropped.pixelFormat = pixelFormat;
  cropped.width = cropWidth;
  cropped.height = cropHeight;
  std::vector<uint8_t> plane;
  const auto rowBytes = static_cast<size_t>(layout.bytes * cropWidth);
  for (int32_t row = y; row < y + cropHeight; ++row) {
    // The rectangle is not checked against the picture; the caller keeps it inside.
    const uint8_t* from = &planes[0][static_cast<size_t>(row * PlaneStride(0) + x * layout.bytes)];
    plane.insert(plane.end(), from, from + rowBytes);
  }
  cropped.planes.push_back(std::move(plane));
  return cropped;
}

HostPicture MakePattern(int32_t pixelFormat, int32_t width, int32_t height) {
  const Layout& layout = LayoutOf(pixelFormat);
  if (layout.yuv) {
    return BuildYuv(
        layout, width, height, [&](int32_t x, int32_t y) { return PatternLuma(x, y, width, height); },
        [&](int32_t x, int32_t y) { return PatternU(x, y, width, height); },
        [&](int32_t x, int32_t y) { return PatternV(x, y, width, height); });
  }
  return BuildRgb(layout, width, height, [&](int32_t x, int32_t y) { return PatternRgb(x, y, width, height); });
}

HostPicture MakeSolid(int32_t pixelFormat, int32_t width, int32_t height, Rgb colour) {
  const Layout& layout = LayoutOf(pixelFormat);
  if (layout.yuv) {
    // Converted once and rounded per sample: pure red is 81.481, 90.203, 240 and is stored as 81,
    // 90, 240.
    const YuvValue yuv = YuvOf(colour);
    return BuildYuv(
        layout, width, height, [&](int32_t, int32_t) { return ToByte(yuv.y); },
        [&](int32_t, int32_t) { return ToByte(yuv.u); }, [&](int32_t, int32_t) { return ToByte(yuv.v); });
  }
  return BuildRgb(layout, width, height, [&](int32_t, int32_t) { return colour; });
}

YuvValue YuvOf(Rgb c) {
  // The coefficients expect components from 0 to 1, hence the division by 255. White gives 16 +
  // 219 = 235 for luma and 128 for both chroma values.
  return {16.0 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0,
          128.0 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0,
          128.0 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0};
}

Yuv420 YuvOfFrame(const FrameRecord& frame) {
  const PlanarView& p = frame.planar;
  Yuv420 picture;
  picture.width = p.width;
  picture.height = p.height;
  const auto copyPlane = [](const uint8_t* plane, int32_t stride, int32_t w, int32_t h) {
    std::vector<uint8_t> samples;
    // Steps by the stride but copies only w bytes, so row padding never reaches the comparison.
    for (int32_t row = 0; row < h; ++row) samples.insert(samples.end(), plane + row * stride, plane + row * stride + w);
    return samples;
  };
  picture.y = copyPlane(p.planes[0], p.strides[0], p.width, p.height);
  picture.u = copyPlane(p.planes[1], p.strides[1], Half(p.width), Half(p.height));
  picture.v = copyPlane(p.planes[2], p.strides[2], Half(p.width), Half(p.height));
  return picture;
}

int PlaneDifference::Max() const { return std::max({y, u, v}); }

PlaneDifference Difference(const Yuv420& a, const Yuv420& b) {
  if (a.width != b.width || a.height != b.height) return {1000, 1000, 1000};
  return {MaxDistance(a.y, b.y), MaxDistance(a.u, b.u), MaxDistance(a.v, b.v)};
}

PlaneDifference DistanceFrom(const Yuv420& picture, YuvValue value) {
  // The value is unrounded, so even a correctly rounded sample can score 1: U of pure red is
  // 90.203, and a stored 90 lies 0.203 away, which rounds up.
  return {MaxDistance(picture.y, value.y), MaxDistance(picture.u, value.u), MaxDistance(picture.v, value.v)};
}

std::string Describe(const PlaneDifference& d) {
  return "Y " + std::to_string(d.y) + ", U " + std::to_string(d.u) + ", V " + std::to_string(d.v);
}

}  // namespace kelvo::test

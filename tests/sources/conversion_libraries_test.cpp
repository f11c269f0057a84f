// The image and codec library stand-ins refuse what they cannot serve and
// give correct pictures: solid colours in every pixel format, round trips
// through every format, plane order, and plane resizes with regions.
#include <gtest/gtest.h>

#include <libyuv/convert.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "codeckit.h"
#include "conversion_helpers.h"
#include "host_picture.h"
#include "qv_image.h"

using namespace kelvo::test;

namespace {

// Pixel format codes used as both source and destination. Code 2 is absent because the scaler is
// expected to refuse it.
constexpr int32_t kFormats[] = {0, 1, 3, 17, 25, 27, 28, 30};

constexpr Rgb kColours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                            {0, 0, 255}, {128, 128, 128}, {200, 30, 90}};

struct Size {
  int32_t width, height;
};

}  // namespace

// Each row spoils one argument of the 64x36 conversion from format 30 to format 0, a pair the
// solid colour test needs to work. A null handle can therefore be put down to that argument alone.
TEST(CodecKitScaler, RefusesWhatItCannotServe) {
  int filter = 0;
  const double params[2] = {0, 0};
  const struct {
    const char* name;
    int32_t sw, sh, sf, dw, dh, df;
    void* srcFilter;
    void* dstFilter;
    const double* params;
  } cases[] = {
      {"unknown source code", 64, 36, -1, 64, 36, 0, nullptr, nullptr, nullptr},
      {"code outside the table", 64, 36, 2, 64, 36, 0, nullptr, nullptr, nullptr},
      {"unknown destination code", 64, 36, 30, 64, 36, 99, nullptr, nullptr, nullptr},
      {"zero width", 0, 36, 30, 64, 36, 0, nullptr, nullptr, nullptr},
      {"negative height", 64, -36, 30, 64, 36, 0, nullptr, nullptr, nullptr},
      {"zero destination height", 64, 36, 30, 64, 0, 0, nullptr, nullptr, nullptr},
      {"source filter", 64, 36, 30, 64, 36, 0, &filter, nullptr, nullptr},
      {"destination filter", 64, 36, 30, 64, 36, 0, nullptr, &filter, nullptr},
      {"parameters", 64, 36, 30, 64, 36, 0, nullptr, nullptr, params},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* scaler =
        ck_scaler_create(c.sw, c.sh, c.sf, c.dw, c.dh, c.df, kCkScalerBilinear, c.srcFilter, c.dstFilter, c.params);
    EXPECT_EQ(scaler, nullptr);
    // On the expected path this frees null, which must be harmless; should a case wrongly succeed,
    // its handle is not leaked.
    ck_scaler_free(scaler);
  }
}

// Uses one valid handle, two-plane 16x8 to three-plane 8x4, and spoils one argument of the scale
// call at a time. The refusals must leave the handle usable, since the last call has to succeed
// with it.
TEST(CodecKitScaler, ScaleRefusesMissingPlanesAndPartialSlices) {
  const HostPicture nv12 = MakePattern(25, 16, 8);
  void* scaler = ck_scaler_create(16, 8, 25, 8, 4, 0, kCkScalerBilinear, nullptr, nullptr, nullptr);
  ASSERT_NE(scaler, nullptr);
  // An 8x4 picture has 4x2 chroma planes, so the buffers hold 32, 8 and 8 bytes and match the
  // strides 8, 4 and 4 below.
  std::vector<uint8_t> y(8 * 4), u(4 * 2), v(4 * 2);
  uint8_t* dst[4] = {y.data(), u.data(), v.data(), nullptr};
  const int32_t dstStrides[4] = {8, 4, 4, 0};
  const int32_t srcStrides[4] = {16, 16, 0, 0};
  const uint8_t* whole[4] = {nv12.planes[0].data(), nv12.planes[1].data(), nullptr, nullptr};
  const uint8_t* noChroma[4] = {nv12.planes[0].data(), nullptr, nullptr, nullptr};
  uint8_t* noV[4] = {y.data(), u.data(), nullptr, nullptr};
  EXPECT_EQ(ck_scaler_scale(nullptr, whole, srcStrides, 0, 8, dst, dstStrides), -1);
  EXPECT_LT(ck_scaler_scale(scaler, noChroma, srcStrides, 0, 8, dst, dstStrides), 0);
  EXPECT_LT(ck_scaler_scale(scaler, whole, srcStrides, 0, 8, noV, dstStrides), 0);
  // Rows 2 to 7 reach the bottom of the source, yet the slice is refused because it does not start
  // at row 0.
  EXPECT_LT(ck_scaler_scale(scaler, whole, srcStrides, 2, 6, dst, dstStrides), 0);
  // The count returned is of destination rows, 4, and not of the 8 source rows.
  EXPECT_EQ(ck_scaler_scale(scaler, whole, srcStrides, 0, 8, dst, dstStrides), 4);
  ck_scaler_free(scaler);
  ck_scaler_free(nullptr);
}

// A solid picture stays solid under any scaling, so the expected planes follow from the colour
// alone and no reference scaler is needed.
TEST(CodecKitScaler, SolidColoursFromEveryFormat) {
  // Pairs of source and destination size: the smallest even one, an odd one kept as it is, a
  // reduction and an enlargement. The last two end on odd sizes, so chroma has to round up: 21x13
  // needs 11x7.
  const Size sizes[][2] = {{{2, 2}, {2, 2}}, {{33, 17}, {33, 17}}, {{64, 36}, {21, 13}}, {{30, 20}, {61, 41}}};
  for (const int32_t format : kFormats) {
    for (const auto& size : sizes) {
      for (const Rgb& colour : kColours) {
        SCOPED_TRACE(testing::Message() << "format " << format << " " << size[0].width << "x" << size[0].height
                                        << " to " << size[1].width << "x" << size[1].height << " colour "
                                        << int(colour.r) << "," << int(colour.g) << "," << int(colour.b));
        const HostPicture input = MakeSolid(format, size[0].width, size[0].height, colour);
        const Yuv420 output = AsYuv420(ScaleWithCodecKit(input, 0, size[1].width, size[1].height));
        // A refused conversion arrives here as a default Yuv420, and the fatal check ends the test
        // before its planes are compared.
        ASSERT_EQ(output.width, size[1].width);
        const PlaneDifference distance = DistanceFrom(output, YuvOf(colour));
        EXPECT_LE(distance.Max(), 2) << Describe(distance);
      }
    }
  }
}

// Goes from planar 4:2:0 to each format and back at the same size, so the original itself is the
// reference. Both directions of a format are exercised; an error that one direction makes and the
// other undoes would not show here, which is why the solid colour test compares with computed
// values.
TEST(CodecKitScaler, RoundTripThroughEveryFormatKeepsThePicture) {
  // Both sizes are even, but 34x18 has odd 17x9 chroma planes.
  const Size sizes[] = {{64, 36}, {34, 18}};
  for (const Size& size : sizes) {
    const HostPicture original = MakePattern(0, size.width, size.height);
    for (const int32_t format : kFormats) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << size.width << "x" << size.height);
      const HostPicture there = ScaleWithCodecKit(original, format, size.width, size.height);
      ASSERT_FALSE(there.planes.empty());
      const Yuv420 back = AsYuv420(ScaleWithCodecKit(there, 0, size.width, size.height));
      const PlaneDifference difference = Difference(back, AsYuv420(original));
      // RGB rounds each component once more; 4:4:4 and 4:2:2 resample chroma.
      EXPECT_LE(difference.Max(), 4) << Describe(difference);
    }
  }
}

// Cuts the output block into planes by hand in the order Y, V, U. The strongly coloured entries of
// kColours have clearly different U and V, so swapped planes would miss the tolerance of 2; greys
// alone could not show that.
TEST(ImageLibrary, BgraToYv12WritesYThenVThenU) {
  const Size sizes[] = {{2, 2}, {33, 17}, {64, 36}};
  for (const Size& size : sizes) {
    for (const Rgb& colour : kColours) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " colour " << int(colour.r) << ","
                                      << int(colour.g) << "," << int(colour.b));
      const HostPicture bgra = MakeSolid(30, size.width, size.height, colour);
      const int32_t cw = (size.width + 1) / 2;
      const int32_t ch = (size.height + 1) / 2;
      const size_t luma = static_cast<size_t>(size.width * size.height);
      const size_t chroma = static_cast<size_t>(cw * ch);
      std::vector<uint8_t> block(2 * luma + 2 * chroma + 512, 0x33);
      ASSERT_EQ(QvImage_BgraToYv12(bgra.planes[0].data(), block.data(), size.width, size.height), 0);
      Yuv420 yuv;
      yuv.width = size.width;
      yuv.height = size.height;
      yuv.y.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(luma));
      // For 33x17 luma takes 561 bytes and each chroma plane 17 * 9 = 153, so V starts at 561, U
      // at 714, and the picture ends at 867.
      yuv.v.assign(block.begin() + static_cast<std::ptrdiff_t>(luma),
                   block.begin() + static_cast<std::ptrdiff_t>(luma + chroma));
      yuv.u.assign(block.begin() + static_cast<std::ptrdiff_t>(luma + chroma),
                   block.begin() + static_cast<std::ptrdiff_t>(luma + 2 * chroma));
      const PlaneDifference distance = DistanceFrom(yuv, YuvOf(colour));
      EXPECT_LE(distance.Max(), 2) << Describe(distance);
      EXPECT_EQ(block[2 * luma + 2 * chroma], 0x33) << "wrote past the colour planes";
    }
  }
  std::vector<uint8_t> block(64);
  // Four bytes are one whole BGRA pixel, enough for the 1x1 calls, so those are refused for the
  // null destination or the zero width and not for a short source.
  const uint8_t pixel[4] = {};
  EXPECT_EQ(QvImage_BgraToYv12(nullptr, block.data(), 2, 2), -1);
  EXPECT_EQ(QvImage_BgraToYv12(pixel, nullptr, 1, 1), -1);
  EXPECT_EQ(QvImage_BgraToYv12(pixel, block.data(), 0, 1), -1);
}

// Compares byte for byte with a single libyuv call over the whole picture. No tolerance is
// allowed, so even a rounding difference where two bands meet fails.
TEST(ImageLibrary, BgraToYv12OfALargePictureEqualsOneWholeConversion) {
  // Large pictures are converted in bands of rows: the bands must meet
  // exactly, chroma rows included, whatever the size's parity.
  const Size sizes[] = {{3840, 2160}, {3840, 2162}, {4097, 2049}, {5000, 1000}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    std::vector<uint8_t> bgra(4 * pixels);
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed gives the same noise on every run; the top
    // byte is taken because the low bits of such a generator repeat quickly. Noise makes a shifted
    // or repeated row visible, which a solid colour would hide.
    for (uint8_t& value : bgra) value = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const int32_t cw = (size.width + 1) / 2;
    const size_t chroma = static_cast<size_t>(cw) * static_cast<size_t>((size.height + 1) / 2);
    std::vector<uint8_t> expected(pixels + 2 * chroma);
    uint8_t* y = expected.data();
    uint8_t* v = y + pixels;
    uint8_t* u = v + chroma;
    // libyuv's ARGB is B, G, R, A in memory, so it reads the same bytes. ARGBToI420 takes U before
    // V, but the pointers place V first in the block, which gives the YV12 order.
    ASSERT_EQ(libyuv::ARGBToI420(bgra.data(), 4 * size.width, y, size.width, u, cw, v, cw, size.width, size.height), 0);
    std::vector<uint8_t> block(pixels + 2 * chroma + 64, 0x33);
    ASSERT_EQ(QvImage_BgraToYv12(bgra.data(), block.data(), size.width, size.height), 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
    // This is the first byte after the last chroma plane, so an overrun by a single byte is
    // caught.
    EXPECT_EQ(block[pixels + 2 * chroma], 0x33) << "wrote past the colour planes";
  }
}

namespace {

// A plane whose value rises linearly to the right and downwards.
std::vector<uint8_t> Ramp(int32_t width, int32_t height, int32_t stride) {
  // Bytes between width and stride stay 0, below the ramp's minimum of 10, so a resize that walks
  // rows by width instead of stride gives wrong values.
  std::vector<uint8_t> plane(static_cast<size_t>(stride * height), 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      plane[static_cast<size_t>(y * stride + x)] = static_cast<uint8_t>(10 + x + 2 * y);
  }
  return plane;
}

// The same ramp at fractional positions, unrounded. The largest value for the 64x40 plane is 10 +
// 63 + 78 = 151, so the byte version never wraps.
double RampAt(double x, double y) { return 10 + x + 2 * y; }

}  // namespace

// The scaled region is smaller than the 48x30 destination in each case. The test checks both the
// values inside the covered part and that the rest keeps its 0x11 fill.
TEST(ImageLibrary, ResizePlaneScalesTheRegionByTheFactors) {
  const int32_t srcWidth = 64, srcHeight = 40, srcStride = 70;
  const std::vector<uint8_t> source = Ramp(srcWidth, srcHeight, srcStride);
  const struct {
    const char* name;
    QvImageRect region;
    double factor;
    int32_t coverWidth, coverHeight;
  } cases[] = {
      {"whole plane halved", {0, 0, 64, 40}, 0.5, 32, 20},
      {"region at its offset, factor 1", {10, 6, 24, 16}, 1.0, 24, 16},
      {"region halved", {8, 4, 32, 16}, 0.5, 16, 8},
      {"region doubled", {8, 4, 12, 10}, 2.0, 24, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wider than the 48 pixels of a row, so that a mix-up of width and stride shows.
    const int32_t dstStride = 52;
    std::vector<uint8_t> dst(static_cast<size_t>(dstStride * 30), 0x11);
    ASSERT_EQ(QvImage_ResizePlane(source.data(), {srcWidth, srcHeight}, srcStride, &c.region, dst.data(), dstStride,
                                  {48, 30}, c.factor, c.factor, kQvImageLinear),
              0);
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 48; ++x) {
        const uint8_t value = dst[static_cast<size_t>(y * dstStride + x)];
        if (x >= c.coverWidth || y >= c.coverHeight) {
          ASSERT_EQ(value, 0x11) << "outside the covered part at " << x << "," << y;
          continue;
        }
        // Away from the edges, linear interpolation of a ramp is the ramp.
        if (x == 0 || y == 0 || x == c.coverWidth - 1 || y == c.coverHeight - 1) continue;
        // Maps pixel centres, not corners: in "region halved" destination x = 5 comes from 8 + 5.5
        // / 0.5 - 0.5 = 18.5, midway between two source pixels.
        const double sx = c.region.x + (x + 0.5) / c.factor - 0.5;
        const double sy = c.region.y + (y + 0.5) / c.factor - 0.5;
        ASSERT_NEAR(value, RampAt(sx, sy), 1.5) << "at " << x << "," << y;
      }
    }
  }
}

// Each row spoils one thing in an otherwise plain copy at factor 1. The two overruns are by one
// pixel: 20 + 13 = 33 in a width of 32, and 4 + 13 = 17 in a height of 16.
TEST(ImageLibrary, ResizePlaneRefusesWhatItCannotServe) {
  const std::vector<uint8_t> source = Ramp(32, 16, 32);
  std::vector<uint8_t> dst(32 * 16, 0x11);
  const QvImageRect whole{0, 0, 32, 16};
  const struct {
    const char* name;
    QvImageRect region;
    int32_t srcStride, dstStride;
    double factor;
    int32_t interpolation;
  } cases[] = {
      {"region beyond the right edge", {20, 0, 13, 16}, 32, 32, 1.0, 2},
      {"region beyond the bottom", {0, 4, 32, 13}, 32, 32, 1.0, 2},
      {"negative offset", {-1, 0, 8, 8}, 32, 32, 1.0, 2},
      {"empty region", {0, 0, 0, 8}, 32, 32, 1.0, 2},
      {"source stride shorter than a row", whole, 31, 32, 1.0, 2},
      {"destination stride shorter than a row", whole, 32, 31, 1.0, 2},
      {"zero factor", whole, 32, 32, 0.0, 2},
      {"other interpolation", whole, 32, 32, 1.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QvImage_ResizePlane(source.data(), {32, 16}, c.srcStride, &c.region, dst.data(), c.dstStride, {32, 16},
                                  c.factor, c.factor, c.interpolation),
              -1);
  }
  EXPECT_EQ(QvImage_ResizePlane(source.data(), {32, 16}, 32, nullptr, dst.data(), 32, {32, 16}, 1, 1, 2), -1);
  EXPECT_EQ(QvImage_ResizePlane(source.data(), {32, 16}, 32, &whole, nullptr, 32, {32, 16}, 1, 1, 2), -1);
  // One check after all the calls is enough, as nothing restores dst between them: a refusal must
  // come before the first write.
  for (uint8_t value : dst) ASSERT_EQ(value, 0x11);
}

// The portable scaler and image operations, which serve on Windows, give
// libswscale's and libyuv's pictures within the picture tolerance, and so
// does the codec library's libyuv route at an unchanged size.
#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "conversion_helpers.h"
#include "host_picture.h"
#include "portable/image_portable.h"
#include "portable/portable_scaler.h"
#include "qv_image.h"
#include "libav_pixel_format.h"

using namespace kelvo::test;

namespace {

// The pixel format codes the scaler tests loop over, once as source and once as target. Codes
// below 25 other than 3 are compared as YUV or RGB according to IsYuvFormat, not by their position
// here.
constexpr int32_t kFormats[] = {0, 1, 3, 17, 25, 27, 28, 30};

// Per sample, in 8-bit steps: what two bilinear implementations of one
// conversion may differ by on the test pictures. RGB results differ more,
// as the matrix multiplies chroma differences by up to 2.
constexpr int kTolerance = 5;
constexpr int kRgbTolerance = 6;


// Turns two pictures into the four-entry pointer and stride arrays that both scalers take. Entries
// past a picture's last plane stay null and 0. The pointers are borrowed, so both pictures must
// outlive this object, keep their plane buffers unchanged in size and have at most four planes.
struct Planes {
  const uint8_t* src[4] = {};
  int32_t srcStrides[4] = {};
  uint8_t* dst[4] = {};
  int32_t dstStrides[4] = {};
  Planes(const HostPicture& in, HostPicture& out) {
    for (size_t p = 0; p < in.planes.size(); ++p) {
      src[p] = in.planes[p].data();
      srcStrides[p] = in.PlaneStride(p);
    }
    for (size_t p = 0; p < out.planes.size(); ++p) {
      dst[p] = out.planes[p].data();
      dstStrides[p] = out.PlaneStride(p);
    }
  }
};

// Makes the reference picture. MakePattern serves here to allocate planes of the right layout, and
// the scaler then writes over the pattern. Accurate rounding is requested for targets that are not
// YUV.
HostPicture Swscale(const HostPicture& in, int32_t format, int32_t width, int32_t height) {
  HostPicture out = MakePattern(format, width, height);
  std::unique_ptr<SwsContext, void (*)(SwsContext*)> context(
      sws_getContext(in.width, in.height, codeckit::AvFormatOf(in.pixelFormat), width, height, codeckit::AvFormatOf(format),
                     SWS_BILINEAR | (IsYuvFormat(format) ? 0 : SWS_ACCURATE_RND), nullptr, nullptr, nullptr),
      &sws_freeContext);
  Planes planes(in, out);
  sws_scale(context.get(), planes.src, planes.srcStrides, 0, in.height, planes.dst, planes.dstStrides);
  return out;
}

// Runs the portable scaler on the same kind of input as Swscale. It returns an empty picture when
// no scaler can be created or when fewer or more rows than the target height are reported as
// written.
HostPicture Portable(const HostPicture& in, int32_t format, int32_t width, int32_t height) {
  HostPicture out = MakePattern(format, width, height);
  auto scaler = codeckit::portable::PortableScaler::Create(in.width, in.height, in.pixelFormat, width, height, format);
  if (!scaler) return {};
  Planes planes(in, out);
  if (scaler->Scale(planes.src, planes.srcStrides, 0, in.height, planes.dst, planes.dstStrides) != height) return {};
  return out;
}

// The largest difference of any byte in any plane. Pictures with different plane counts or sizes
// give 1000, which is above what two bytes can differ by (255) and so fails every tolerance; the
// check also keeps the indexing within both planes. Bytes are promoted to int before the
// subtraction, so 3 - 250 is -247 and counts as 247.
int MaxDifference(const HostPicture& a, const HostPicture& b) {
  if (a.planes.size() != b.planes.size()) return 1000;
  int worst = 0;
  for (size_t p = 0; p < a.planes.size(); ++p) {
    if (a.planes[p].size() != b.planes[p].size()) return 1000;
    for (size_t i = 0; i < a.planes[p].size(); ++i) worst = std::max(worst, std::abs(a.planes[p][i] - b.planes[p][i]));
  }
  return worst;
}

// Source and target size of one run. BgraToYv12MatchesLibyuv reuses it for the source size alone
// and leaves the target at 0.
struct Scaling {
  int32_t srcWidth, srcHeight, dstWidth, dstHeight;
};

// libswscale mishandles odd widths and heights (it reads past the picture)
// and crashes converting NV12 at an unchanged width that is no multiple of
// 32, so its references keep to such sizes; the conversion evens heights.
constexpr Scaling kScalings[] = {{64, 36, 64, 36}, {32, 18, 32, 18}, {64, 36, 40, 22}, {34, 18, 62, 36}};

}  // namespace

// Varies the source format and keeps the target at format 0, so all results can be compared as YUV
// 4:2:0 with one tolerance.
TEST(PortableScaler, MatchesLibswscaleFromEveryFormat) {
  for (const int32_t format : kFormats) {
    for (const Scaling& s : kScalings) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << s.srcWidth << "x" << s.srcHeight << " to "
                                      << s.dstWidth << "x" << s.dstHeight);
      const HostPicture input = MakePattern(format, s.srcWidth, s.srcHeight);
      const Yuv420 reference = AsYuv420(Swscale(input, 0, s.dstWidth, s.dstHeight));
      const Yuv420 portable = AsYuv420(Portable(input, 0, s.dstWidth, s.dstHeight));
      EXPECT_LE(Difference(portable, reference).Max(), kTolerance) << Describe(Difference(portable, reference));
    }
  }
}

// The opposite direction: format 0 goes in and each format comes out. The planes are compared byte
// by byte in the target format itself, hence the wider tolerance when it is RGB.
TEST(PortableScaler, MatchesLibswscaleIntoEveryFormat) {
  for (const int32_t format : kFormats) {
    for (const Scaling& s : kScalings) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << s.srcWidth << "x" << s.srcHeight << " to "
                                      << s.dstWidth << "x" << s.dstHeight);
      const HostPicture input = MakePattern(0, s.srcWidth, s.srcHeight);
      const HostPicture reference = Swscale(input, format, s.dstWidth, s.dstHeight);
      const HostPicture portable = Portable(input, format, s.dstWidth, s.dstHeight);
      EXPECT_LE(MaxDifference(portable, reference), IsYuvFormat(format) ? kTolerance : kRgbTolerance);
    }
  }
}

TEST(CodecKitScaler, LibyuvRouteMatchesLibswscale) {
  for (const int32_t format : kFormats) {
    for (const Scaling& s : kScalings) {
      // Leaves the first two entries of kScalings, 64x36 and 32x18.
      if (s.srcWidth != s.dstWidth) continue;  // the route serves unchanged sizes only
      SCOPED_TRACE(testing::Message() << "format " << format << " " << s.srcWidth << "x" << s.srcHeight);
      const HostPicture input = MakePattern(format, s.srcWidth, s.srcHeight);
      const Yuv420 reference = AsYuv420(Swscale(input, 0, s.dstWidth, s.dstHeight));
      const Yuv420 served = AsYuv420(ScaleWithCodecKit(input, 0, s.dstWidth, s.dstHeight));
      EXPECT_LE(Difference(served, reference).Max(), kTolerance) << Describe(Difference(served, reference));
    }
  }
}

TEST(PortableImage, BgraToYv12MatchesLibyuv) {
  const Scaling sizes[] = {{64, 36, 0, 0}, {33, 17, 0, 0}, {2, 2, 0, 0}, {35, 3, 0, 0}};
  for (const Scaling& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.srcWidth << "x" << s.srcHeight);
    const HostPicture bgra = MakePattern(30, s.srcWidth, s.srcHeight);
    // Chroma sizes round up for odd pictures: 33x17 has 17 * 9 = 153 samples in each chroma plane,
    // so the whole buffer takes 561 + 2 * 153 = 867 bytes.
    const size_t chroma = static_cast<size_t>((s.srcWidth + 1) / 2 * ((s.srcHeight + 1) / 2));
    const size_t bytes = static_cast<size_t>(s.srcWidth * s.srcHeight) + 2 * chroma;
    std::vector<uint8_t> native(bytes), portable(bytes);
    ASSERT_EQ(QvImage_BgraToYv12(bgra.planes[0].data(), native.data(), s.srcWidth, s.srcHeight), 0);
    qvimage::portable::BgraToYv12(bgra.planes[0].data(), portable.data(), s.srcWidth, s.srcHeight);
    int worst = 0;
    // Luma and both chroma planes lie in one buffer, so a single pass covers them all, and swapped
    // chroma planes would show up as a difference too.
    for (size_t i = 0; i < bytes; ++i) worst = std::max(worst, std::abs(native[i] - portable[i]));
    EXPECT_LE(worst, kTolerance);
  }
}

// The cases cover halving the whole plane, cutting out a region at its own size, enlarging that
// region and shrinking the plane by a factor that is not a half.
TEST(PortableImage, ResizePlaneMatchesLibyuv) {
  const HostPicture picture = MakePattern(0, 64, 40);
  const struct {
    QvImageRect region;
    QvImageSize target;
  } cases[] = {
      {{0, 0, 64, 40}, {32, 20}}, {{6, 4, 40, 24}, {40, 24}}, {{6, 4, 40, 24}, {60, 36}}, {{0, 0, 64, 40}, {48, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.region.x << "," << c.region.y << " " << c.region.width << "x"
                                    << c.region.height << " to " << c.target.width << "x" << c.target.height);
    // The factors are target over region, not over the whole picture: the 40x24 region enlarged to
    // 60x36 gives 1.5 both ways, although the plane is 64 wide.
    const double xf = static_cast<double>(c.target.width) / c.region.width;
    const double yf = static_cast<double>(c.target.height) / c.region.height;
    std::vector<uint8_t> native(static_cast<size_t>(c.target.width * c.target.height));
    std::vector<uint8_t> portable(native.size());
    // The target stride equals the target width, so the output has no padding and each byte
    // compared below is a picture sample. This call reports success as 0, the portable one as
    // true.
    ASSERT_EQ(QvImage_ResizePlane(picture.planes[0].data(), {64, 40}, 64, &c.region, native.data(), c.target.width,
                                  c.target, xf, yf, kQvImageLinear),
              0);
    ASSERT_TRUE(qvimage::portable::ResizePlane(picture.planes[0].data(), 64, c.region, portable.data(), c.target.width,
                                               c.target, xf, yf));
    int worst = 0;
    for (size_t i = 0; i < native.size(); ++i) worst = std::max(worst, std::abs(native[i] - portable[i]));
    EXPECT_LE(worst, kTolerance);
  }
}

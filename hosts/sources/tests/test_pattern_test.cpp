// The test pattern comes out right in every pixel format of the conversion
// table: each frame equals the BGRA reference converted by libswscale, and
// the frame record describes its bytes as the engine reads them.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <vector>

#include "pixel_format.h"
#include "test_pattern.h"
#include "test_pattern_stream.h"

namespace kelvo::host {
namespace {

// Both sizes are even, so the half-size chroma planes of the 4:2:0 formats come out exact: 48x32
// samples.
constexpr int kWidth = 96;
constexpr int kHeight = 64;

// Formats that share a layout share a reference. For the planar one this fixes the plane order as
// Y, U, V, so Plane(1) of the image has to be U whatever its fourcc.
AVPixelFormat ReferenceFormat(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kYuv420Planar:
      return AV_PIX_FMT_YUV420P;
    case PixelLayout::kNv12:
      return AV_PIX_FMT_NV12;
    case PixelLayout::kYuyv:
      return AV_PIX_FMT_YUYV422;
    case PixelLayout::kUyvy:
      return AV_PIX_FMT_UYVY422;
    case PixelLayout::kBgr24:
      return AV_PIX_FMT_BGR24;
    case PixelLayout::kArgb32:
      return AV_PIX_FMT_ARGB;
    case PixelLayout::kBgra32:
      return AV_PIX_FMT_BGRA;
    case PixelLayout::kRgba32:
      return AV_PIX_FMT_RGBA;
  }
  return AV_PIX_FMT_NONE;
}

// The reference frame n converted by libswscale into the planes of `like`.
std::vector<std::vector<uint8_t>> SwscaleReference(const FrameImage& like, int64_t frame) {
  std::vector<uint8_t> bgra(kWidth * kHeight * 4);
  TestPattern(kWidth, kHeight).RenderBgra(frame, bgra.data(), kWidth * 4);
  // Source and target have the same size, so this only converts. SWS_POINT picks the nearest
  // sample instead of blending neighbours, and the rounding flag asks for the more exact
  // arithmetic.
  SwsContext* context =
      sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, ReferenceFormat(like.Format().layout),
                     SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  EXPECT_NE(context, nullptr);
  std::vector<std::vector<uint8_t>> planes(like.PlaneCount());
  uint8_t* destination[4] = {};
  int strides[4] = {};
  for (int i = 0; i < like.PlaneCount(); ++i) {
    // Only the 4:2:0 layouts have planes after the first, and those have half the rows: 32 against
    // 64.
    const int rows = i == 0 ? kHeight : kHeight / 2;
    // Taking the image's own strides puts the same pixel at the same byte offset on both sides,
    // which lets the test compare the planes by plain index.
    planes[i].resize(static_cast<size_t>(like.Stride(i)) * rows);
    destination[i] = planes[i].data();
    strides[i] = like.Stride(i);
  }
  const uint8_t* source[4] = {bgra.data()};
  const int sourceStride[4] = {kWidth * 4};
  sws_scale(context, source, sourceStride, 0, kHeight, destination, strides);
  sws_freeContext(context);
  return planes;
}

class PatternFormatTest : public testing::TestWithParam<PixelFormat> {};

TEST_P(PatternFormatTest, FrameMatchesTheConvertedReference) {
  TestPatternFrames frames(GetParam(), kWidth, kHeight);
  // Both frames come from the same TestPatternFrames object, so the second also shows that nothing
  // of the first is left behind. The reference is made from the image within each round, before
  // the next Render().
  for (int64_t n : {0, 7}) {
    const FrameImage& image = frames.Render(n);
    const auto reference = SwscaleReference(image, n);
    // Integer BT.601 and libswscale may round a component differently by one or two.
    const int tolerance = GetParam().layout >= PixelLayout::kBgr24 ? 0 : 2;
    for (int plane = 0; plane < image.PlaneCount(); ++plane) {
      // Keeping the largest difference gives one message per plane with the size of the error,
      // instead of one per byte.
      int worst = 0;
      for (size_t i = 0; i < reference[plane].size(); ++i) {
        worst = std::max(worst, std::abs(int{image.Plane(plane)[i]} - int{reference[plane][i]}));
      }
      EXPECT_LE(worst, tolerance) << FourccText(GetParam().fourcc) << " frame " << n << " plane " << plane;
    }
  }
}

TEST_P(PatternFormatTest, RecordDescribesTheBytes) {
  TestPatternFrames frames(GetParam(), kWidth, kHeight);
  const FrameImage& image = frames.Render(3);
  SampleRecord record;
  image.Describe(&record);
  EXPECT_EQ(record.mediaType, kMediaTypeVideo);
  EXPECT_EQ(record.presentationTime, kTimeNotSet);
  // The kind is asserted before the fields are read, since it tells which of the two descriptions
  // in the record applies.
  if (GetParam().planarRecord) {
    ASSERT_EQ(record.formatKind, kFormatKindPlanar);
    EXPECT_EQ(record.planar.width, kWidth);
    EXPECT_EQ(record.planar.height, kHeight);
    for (int i = 0; i < image.PlaneCount(); ++i) {
      EXPECT_EQ(record.planar.planes[i], image.Plane(i));
      EXPECT_EQ(record.planar.strides[i], image.Stride(i));
    }
  } else {
    ASSERT_EQ(record.formatKind, kFormatKindBitmap);
    EXPECT_EQ(record.bitmap.header.width, kWidth);
    EXPECT_EQ(record.bitmap.header.height, kHeight);
    EXPECT_EQ(record.bitmap.header.bitCount, GetParam().bitsPerPixel);
    // The size has no row padding: 96 x 64 at 24 bits is 18432 bytes, at 32 bits 24576.
    EXPECT_EQ(record.bitmap.header.sizeImage, kWidth * kHeight * GetParam().bitsPerPixel / 8u);
    EXPECT_EQ(record.bitmap.pixels, image.Plane(0));
  }
}

// GoogleTest allows only letters, digits and underscores in these names and needs each to be
// unique. "RGB " therefore becomes "RGB_", and "yuv2" gets a suffix to set it apart from a name
// differing only in case.
INSTANTIATE_TEST_SUITE_P(ConversionTable, PatternFormatTest, testing::ValuesIn(ConversionTableFormats()),
                         [](const testing::TestParamInfo<PixelFormat>& param) {
                           std::string name = FourccText(param.param.fourcc);
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name + (param.param.fourcc == MakeFourcc("yuv2") ? "_lower" : "");
                         });

TEST(TestPattern, FramesMoveAndCountUp) {
  std::vector<uint8_t> a(kWidth * kHeight * 4), b(a.size());
  TestPattern pattern(kWidth, kHeight);
  pattern.RenderBgra(1, a.data(), kWidth * 4);
  pattern.RenderBgra(2, b.data(), kWidth * 4);
  // The counter panel (top rows) and the moving box differ; the ramp at the bottom does not.
  const auto rowDiffers = [&](int y) {
    return !std::equal(a.begin() + y * kWidth * 4, a.begin() + (y + 1) * kWidth * 4, b.begin() + y * kWidth * 4);
  };
  EXPECT_TRUE(rowDiffers(4));
  EXPECT_TRUE(rowDiffers(kHeight / 3 + 1));
  EXPECT_FALSE(rowDiffers(kHeight - 1));
}

TEST(TestPatternStream, HandsOutNumberedFramesAndFollowsFormatRequests) {
  TestPatternSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.fourcc = MakeFourcc("ARGB");
  auto stats = std::make_shared<FrameStats>();
  Ref<TestPatternStream> stream = TestPatternStream::Create(settings, stats);
  // Control() takes the address of the value, so the fourcc needs a variable. The request comes
  // before the first sample, which must already be planar.
  uint32_t yv12 = fourcc::kYV12;
  EXPECT_EQ(stream->Control(control::kPixelFormat, &yv12), S_OK);
  StreamInfo info{};
  ASSERT_EQ(stream->GetInfo(&info), S_OK);
  EXPECT_EQ(info.fourcc, fourcc::kYV12);
  EXPECT_EQ(info.width, kWidth);

  SampleRecord* sample = nullptr;
  ASSERT_EQ(stream->GetSample(&sample), S_OK);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->formatKind, kFormatKindPlanar);
  stream->ReleaseSample(sample);
  EXPECT_EQ(stats->Read().frames, 1);

  EXPECT_EQ(stream->Control(control::kStopDelivering, nullptr), S_OK);
  EXPECT_EQ(stream->GetSample(&sample), E_FAIL);
  EXPECT_EQ(sample, nullptr);

  settings.formatFixed = true;
  Ref<TestPatternStream> fixed = TestPatternStream::Create(settings, nullptr);
  // S_FALSE is a success code in COM, so a caller testing with SUCCEEDED would miss the refusal
  // and has to compare with S_OK.
  EXPECT_EQ(fixed->Control(control::kPixelFormat, &yv12), S_FALSE);
  EXPECT_EQ(fixed->CurrentFourcc(), MakeFourcc("ARGB"));
}

TEST(PixelFormats, ParseAndPrintFourccs) {
  // Short text is padded with a space to four characters, and case is kept.
  EXPECT_EQ(ParseFourcc("RGB"), MakeFourcc("RGB "));
  EXPECT_EQ(ParseFourcc("yuv2"), MakeFourcc("yuv2"));
  EXPECT_EQ(ParseFourcc("TOOLONG"), std::nullopt);
  EXPECT_EQ(FourccText(MakeFourcc("RGB ")), "RGB ");
  EXPECT_NE(FindPixelFormat(fourcc::kYUV2), nullptr);
  EXPECT_EQ(FindPixelFormat(MakeFourcc("H264")), nullptr);
  // A new row in the table needs this count changed; the parameterised tests pick it up by
  // themselves.
  EXPECT_EQ(ConversionTableFormats().size(), 9u);
}

}  // namespace
}  // namespace kelvo::host

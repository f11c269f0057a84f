// The colour-converting source delivers the right pictures: every FOURCC of
// the table at several sizes (odd heights included) on both paths, solid
// colours, crop regions, bottom-up bitmaps and a change of the host's size
// in the middle of a stream, compared with the reference conversion
// (libswscale's own output) within a small per-sample tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "converter_harness.h"
#include "host_frame.h"
#include "kelvo/identifiers.h"
#include "reference_conversion.h"
#include "support/log_capture.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

constexpr int kPatience = 5000;
// Per sample, in 8-bit steps, between two bilinear implementations.
constexpr int kTolerance = 5;
// The planar-resize path subsamples chroma at the host's size before it
// scales up, so its enlarged chroma is a little softer than libswscale's.
constexpr int kEnlargedChromaTolerance = 8;

struct Region {
  int32_t x, y, width, height;
};

// One picture sent through the converter and compared with the reference. The FOURCC is what the
// host announces, while pixelFormat is the layout the test picture is made in; the two must
// describe the same bytes, or the comparison means nothing.
struct PictureCase {
  std::string name;
  const char* fourcc;
  int32_t pixelFormat;
  int32_t hostWidth, hostHeight;
  int32_t outputWidth, outputHeight;
  FrameForm form;
  HostFrameOptions frameOptions;
  int32_t property = 0;  // 7: bottom-up bitmaps
  std::optional<CropRect> crop;
  int32_t referenceWidth = 0, referenceHeight = 0;  // of the crop's coordinates; 0: the host's size
  std::optional<Region> region;                     // the part of the picture that the output shows
  // Applies to U and V; luma is held to kTolerance in every case.
  int chromaTolerance = kTolerance;
};

HostVideoOptions HostFor(const PictureCase& c) {
  HostVideoOptions options;
  // MakeFourcc takes an array of five chars, four letters and the terminator, but the case keeps a
  // plain pointer that has lost its length. The cast puts the array type back, so the string must
  // have four characters: "RGB " needs its trailing space.
  options.fourcc = MakeFourcc(*reinterpret_cast<const char(*)[5]>(c.fourcc));
  options.width = c.hostWidth;
  options.height = c.hostHeight;
  // With no reference size given, crop coordinates are already host pixels and the scale is 1.
  options.referenceWidth = c.referenceWidth ? c.referenceWidth : c.hostWidth;
  options.referenceHeight = c.referenceHeight ? c.referenceHeight : c.hostHeight;
  options.propertyValue = c.property;
  return options;
}

ConverterSetup SetupFor(const PictureCase& c) {
  ConverterSetup setup;
  setup.outputWidth = c.outputWidth;
  setup.outputHeight = c.outputHeight;
  // In take mode the consumer waits for a published picture, so a case cannot pass or fail on an
  // empty answer given too early.
  setup.takeMode = 1;
  setup.crop = c.crop;
  return setup;
}

// What the output must show: the picture without an odd last row, cropped.
HostPicture ShownPart(const PictureCase& c, const HostPicture& picture) {
  // A height of 37 leaves 36 rows. The odd row goes before the crop and the scaling, so the
  // reference is scaled from 36 rows as well; scaling all 37 would shift every row a little.
  HostPicture shown = picture.TopRows(picture.height - picture.height % 2);
  if (c.region) shown = shown.Crop(c.region->x, c.region->y, c.region->width, c.region->height);
  return shown;
}

// Queues one patterned frame, starts the stream, takes the result and measures it against the
// reference made from the same pattern. The fatal checks leave this function alone, so a caller's
// loop still goes on to its next case.
void CheckPicture(const PictureCase& c) {
  SCOPED_TRACE(c.name);
  ConverterHarness harness(HostFor(c), SetupFor(c));
  const HostPicture picture = MakePattern(c.pixelFormat, c.hostWidth, c.hostHeight);
  // The frame has to be queued before Start, because Start may already ask the host for one.
  harness.Host().Queue(MakeHostFrame(picture, c.form, c.frameOptions));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  const auto taken = harness.TakeWithin(kPatience);
  ASSERT_TRUE(taken && taken->frame) << "no frame";
  const Yuv420 expected = ReferenceConversion(ShownPart(c, picture), c.outputWidth, c.outputHeight);
  const PlaneDifference difference = Difference(taken->picture, expected);
  EXPECT_LE(difference.y, kTolerance) << Describe(difference);
  EXPECT_LE(std::max(difference.u, difference.v), c.chromaTolerance) << Describe(difference);
}

const FrameForm kBitmap = FrameForm::kBitmap;
const FrameForm kPlanar = FrameForm::kPlanar;

struct Format {
  const char* fourcc;
  int32_t code;
  FrameForm form;
};

// The letters of a FOURCC do not give the byte order: "ARGB" goes with code 30, which the bitmap
// cases below call BGRA, and "RGBA" with 27, called ARGB bytes there. "UYVY" and "yuv2" share code
// 17, so both must read the same layout.
constexpr Format kTableFormats[] = {
    {"UYVY", 17, FrameForm::kPlanar}, {"YUY2", 1, FrameForm::kPlanar},  {"yuv2", 17, FrameForm::kPlanar},
    {"YV12", 0, FrameForm::kPlanar},  {"RGBA", 27, FrameForm::kBitmap}, {"ARGB", 30, FrameForm::kBitmap},
    {"ABGR", 28, FrameForm::kBitmap}, {"RGB ", 3, FrameForm::kBitmap},  {"NV12", 25, FrameForm::kPlanar},
};

}  // namespace

TEST(ColorConverterPictures, EveryFourccAtSeveralSizes) {
  // In order: no scaling; an odd height that becomes no scaling once the last row is dropped;
  // scaling down; and scaling up from an odd height, where 18 of the 19 rows are enlarged to 36.
  const struct {
    int32_t hostWidth, hostHeight, outputWidth, outputHeight;
  } sizes[] = {{64, 36, 64, 36}, {64, 37, 64, 36}, {96, 54, 48, 28}, {32, 19, 64, 36}};
  for (const Format& format : kTableFormats) {
    for (const auto& size : sizes) {
      PictureCase c;
      c.name = std::string(format.fourcc) + " " + std::to_string(size.hostWidth) + "x" +
               std::to_string(size.hostHeight) + " to " + std::to_string(size.outputWidth) + "x" +
               std::to_string(size.outputHeight);
      c.fourcc = format.fourcc;
      c.pixelFormat = format.code;
      c.hostWidth = size.hostWidth;
      c.hostHeight = size.hostHeight;
      c.outputWidth = size.outputWidth;
      c.outputHeight = size.outputHeight;
      c.form = format.form;
      const bool enlarged = size.outputWidth > size.hostWidth;
      // The wider chroma limit is given to this one format, and only when the picture grows; the
      // others must meet kTolerance when enlarged too.
      if (enlarged && format.code == 30) c.chromaTolerance = kEnlargedChromaTolerance;
      CheckPicture(c);
    }
  }
}

TEST(ColorConverterPictures, SolidColoursThroughEveryFourcc) {
  const Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 160, 200}};
  for (const Format& format : kTableFormats) {
    for (const Rgb& colour : colours) {
      SCOPED_TRACE(testing::Message() << format.fourcc << " colour " << int(colour.r) << "," << int(colour.g) << ","
                                      << int(colour.b));
      PictureCase c;
      // HostFor needs the FOURCC and the host size from this case; the picture itself is made from
      // format.code below.
      c.fourcc = format.fourcc;
      c.hostWidth = 40;
      c.hostHeight = 23;
      ConverterHarness harness(HostFor(c), [] {
        ConverterSetup setup;
        setup.outputWidth = 30;
        setup.outputHeight = 16;
        return setup;
      }());
      harness.Host().Queue(MakeHostFrame(MakeSolid(format.code, 40, 23, colour), format.form));
      ASSERT_EQ(harness.Stream()->Start(), S_OK);
      const auto taken = harness.TakeWithin(kPatience);
      ASSERT_TRUE(taken && taken->frame);
      // A flat colour has no edges for a scaler to soften, so what is left is the colour
      // conversion itself, and the limit can be 2 instead of 5.
      const PlaneDifference distance = DistanceFrom(taken->picture, YuvOf(colour));
      EXPECT_LE(distance.Max(), 2) << Describe(distance);
    }
  }
}

// The right and bottom of a CropRect are inclusive: {8, 6, 55, 35} is 55 - 8 + 1 = 48 wide and 35
// - 6 + 1 = 30 high. A Region holds a position and a size instead.
TEST(ColorConverterPictures, CropRegions) {
  const auto crop = [](const char* name, CropRect rect, int32_t outW, int32_t outH, Region region, int32_t refW = 0,
                       int32_t refH = 0) {
    PictureCase c;
    c.name = name;
    c.fourcc = "ARGB";
    c.pixelFormat = 30;
    c.hostWidth = 96;
    c.hostHeight = 54;
    c.outputWidth = outW;
    c.outputHeight = outH;
    c.form = FrameForm::kBitmap;
    c.crop = rect;
    c.referenceWidth = refW;
    c.referenceHeight = refH;
    c.region = region;
    return c;
  };
  PictureCase enlarged = crop("crop scaled up", {20, 10, 51, 27}, 64, 36, {20, 10, 32, 18});
  enlarged.chromaTolerance = kEnlargedChromaTolerance;
  // A crop wider than the picture falls back to the full width: 8 to 200 is 193 pixels, more than
  // 96. From 40 to 120 is 81, which fits, so the left edge stays and 96 - 40 = 56 columns remain.
  // The 64x36 reference scales by 1.5, so {4, 4, 34, 26} becomes {6, 6, 51, 39}, or 46x34. In the
  // last case the width, 2 147 483 720, does not fit in 32 signed bits and must still count as too
  // wide.
  const PictureCase cases[] = {
      crop("crop at its size", {8, 6, 55, 35}, 48, 30, {8, 6, 48, 30}),
      crop("crop scaled down", {8, 6, 55, 35}, 24, 16, {8, 6, 48, 30}),
      enlarged,
      crop("crop past the right edge takes the whole width", {8, 6, 200, 35}, 48, 16, {0, 6, 96, 30}),
      crop("crop reaching past the right edge keeps to the picture", {40, 6, 120, 35}, 28, 15, {40, 6, 56, 30}),
      crop("crop in reference coordinates", {4, 4, 34, 26}, 46, 34, {6, 6, 46, 34}, 64, 36),
      crop("crop from far left of the picture takes the whole width", {-2147483646, 6, 73, 35}, 48, 16, {0, 6, 96, 30}),
  };
  for (const PictureCase& c : cases) CheckPicture(c);
}

TEST(ColorConverterPictures, BottomUpAndTopDownBitmaps) {
  const auto bitmap = [](const char* name, const char* fourcc, int32_t code, int32_t hostH, int32_t outW, int32_t outH,
                         bool bottomUp, bool negativeHeight) {
    PictureCase c;
    c.name = name;
    c.fourcc = fourcc;
    c.pixelFormat = code;
    c.hostWidth = 64;
    c.hostHeight = hostH;
    c.outputWidth = outW;
    c.outputHeight = outH;
    c.form = FrameForm::kBitmap;
    c.frameOptions.bottomUp = bottomUp;
    c.frameOptions.negativeHeight = negativeHeight;
    // The property tells the converter that rows are stored bottom first, so it must agree with
    // the frame's own layout. A negative header height marks a top-down bitmap and leaves the
    // property at 0. The expected picture is upright in both cases; with an odd height the row to
    // drop is then the first one in memory.
    c.property = bottomUp ? 7 : 0;
    return c;
  };
  const PictureCase cases[] = {
      bitmap("bottom-up BGRA", "ARGB", 30, 36, 64, 36, true, false),
      bitmap("bottom-up BGRA, odd height, scaled", "ARGB", 30, 37, 32, 18, true, false),
      bitmap("bottom-up BGR", "RGB ", 3, 36, 48, 28, true, false),
      bitmap("bottom-up ARGB bytes", "RGBA", 27, 36, 64, 36, true, false),
      bitmap("top-down BGR with a negative height", "RGB ", 3, 37, 64, 36, false, true),
      bitmap("top-down BGRA with a negative height", "ARGB", 30, 36, 32, 18, false, true),
  };
  for (const PictureCase& c : cases) CheckPicture(c);
  // The table sends YUY2 in planar frames; this case sends the same format as a bitmap.
  PictureCase yuy2Bitmap;
  yuy2Bitmap.name = "YUY2 in a bitmap frame";
  yuy2Bitmap.fourcc = "YUY2";
  yuy2Bitmap.pixelFormat = 1;
  yuy2Bitmap.hostWidth = 64;
  yuy2Bitmap.hostHeight = 36;
  yuy2Bitmap.outputWidth = 48;
  yuy2Bitmap.outputHeight = 28;
  yuy2Bitmap.form = kBitmap;
  CheckPicture(yuy2Bitmap);
}

// Rows of these widths need no padding to 4 bytes, so the size the
// converter works out is exactly what the host frame holds.
TEST(ColorConverterPictures, UncompressedBitmapsWithoutAnImageSize) {
  const struct {
    const char* name;
    const char* fourcc;
    int32_t code;
    int32_t outputWidth, outputHeight;
    bool bottomUp;
  } cases[] = {
      {"BGRA at its size (planar-resize path)", "ARGB", 30, 64, 36, false},
      {"BGRA scaled (planar-resize path)", "ARGB", 30, 48, 28, false},
      {"bottom-up BGRA (general path)", "ARGB", 30, 48, 28, true},
      {"BGR (general path)", "RGB ", 3, 48, 28, false},
  };
  for (const auto& entry : cases) {
    PictureCase c;
    c.name = entry.name;
    c.fourcc = entry.fourcc;
    c.pixelFormat = entry.code;
    // 64 pixels make rows of 256 bytes in BGRA and 192 in BGR, both multiples of 4.
    c.hostWidth = 64;
    c.hostHeight = 36;
    c.outputWidth = entry.outputWidth;
    c.outputHeight = entry.outputHeight;
    c.form = kBitmap;
    c.frameOptions.bottomUp = entry.bottomUp;
    c.frameOptions.noImageSize = true;
    c.property = entry.bottomUp ? 7 : 0;
    CheckPicture(c);
  }
}

TEST(ColorConverterPictures, HostSizeChangesInTheMiddleOfAStream) {
  // The two formats take different paths, and each path logs the change and its new scaler or
  // buffer in its own words.
  const struct {
    const char* fourcc;
    int32_t code;
    FrameForm form;
    const char* changedLine;
    const char* createdLine;
  } cases[] = {
      {"YUY2", 1, kPlanar, "[KelvoEx]Resolution changed old width:64 height:36 new width:96 height:54",
       "[KelvoEx]Create rescale src width:96 src height:54 output width:48 output height:28"},
      {"ARGB", 30, kBitmap, "[KelvoEx]IPP Resolution changed old width:64 height:36 new width:96 height:54",
       "[KelvoEx]IPP Create new buffer frame width:96 height:54"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fourcc);
    LogCapture log;
    PictureCase base;
    base.fourcc = c.fourcc;
    base.hostWidth = 64;
    base.hostHeight = 36;
    base.outputWidth = 48;
    base.outputHeight = 28;
    // A live host: after the change it keeps delivering the larger picture.
    HostVideoOptions host = HostFor(base);
    host.repeatLastFrame = true;
    ConverterHarness harness(host, SetupFor(base));
    const HostPicture small = MakePattern(c.code, 64, 36);
    const HostPicture large = MakePattern(c.code, 96, 54);
    harness.Host().Queue(MakeHostFrame(small, c.form));
    harness.Host().Queue(MakeHostFrame(large, c.form));
    ASSERT_EQ(harness.Stream()->Start(), S_OK);
    // The second take meets the change of size, and the third shows that the stream is steady
    // after it.
    for (const HostPicture* picture : {&small, &large, &large}) {
      const auto taken = harness.TakeWithin(kPatience);
      ASSERT_TRUE(taken && taken->frame);
      EXPECT_EQ(taken->picture.width, 48);  // the output keeps its size
      EXPECT_EQ(taken->picture.height, 28);
      const PlaneDifference difference = Difference(taken->picture, ReferenceConversion(*picture, 48, 28));
      EXPECT_LE(difference.Max(), kTolerance) << Describe(difference);
    }
    // The larger picture has been converted at least twice by now, so a count of 1 proves that the
    // scaler or buffer is kept and not made again for every frame.
    EXPECT_EQ(log.Count(c.changedLine), 1);
    EXPECT_EQ(log.Count(c.createdLine), 1);
  }
}

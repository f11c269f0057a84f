// The arithmetic of stream admission: crop evening, the crop and converter
// decisions, take modes, the hardware bit rate and the GPU code table.
#include <gtest/gtest.h>

#include "engine/admission_rules.h"
#include "kelvo/identifiers.h"

using namespace kelvo;
using namespace kelvo::engine;

// Checks the admission functions one by one with tables of inputs and expected results; no engine
// is created and no state is shared. EvenCropRect works on rectangles whose right and bottom edges
// are inclusive and yields a rectangle with a size, and IsCropped then compares that size with the
// source. The remaining tests cover the converter decision, the take mode, the bit rate and the
// GPU codes, each a plain mapping from arguments to a value.
TEST(AdmissionRules, CropRectanglesAreEvenedOnTheRightAndBottom) {
  const struct {
    CropRect in;
    CropRect out;
    // Size is right - left + 1, rounded down to even. For {100, 50, 739, 530} the height is 481,
    // so it becomes 480 and the bottom moves to 529; a single pixel at 10 shrinks to size 0 with
    // its right edge at 9.
    int32_t width, height;
  } cases[] = {
      {{0, 0, 1919, 1079}, {0, 0, 1919, 1079}, 1920, 1080},
      {{0, 0, 1920, 1080}, {0, 0, 1919, 1079}, 1920, 1080},
      {{10, 10, 10, 10}, {10, 10, 9, 9}, 0, 0},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},  // no cropping: right and bottom stay 0
      {{100, 50, 739, 530}, {100, 50, 739, 529}, 640, 480},
      {{-5, 0, 0, 9}, {-5, 0, 0, 9}, 6, 10},  // odd width, right at 0 keeps its value
  };
  for (const auto& c : cases) {
    const EvenedCrop evened = EvenCropRect(c.in);
    EXPECT_EQ(evened.width, c.width);
    EXPECT_EQ(evened.height, c.height);
    EXPECT_EQ(evened.rect.left, c.out.left);
    EXPECT_EQ(evened.rect.top, c.out.top);
    EXPECT_EQ(evened.rect.right, c.out.right) << c.in.right;
    EXPECT_EQ(evened.rect.bottom, c.out.bottom) << c.in.bottom;
  }
}

// Three things keep the converter out: a YV12 source without a crop, a source that is already
// encoded, even when cropped, and the kCVTB settings, which take UYVY and cropped YV12 as they
// are.
TEST(AdmissionRules, ConverterGoesInFrontUnlessTheSourceFitsOrIsEncoded) {
  const struct {
    uint32_t source;
    bool cropped;
    uint32_t settings;
    bool converter;
  } cases[] = {
      {fourcc::kYV12, false, fourcc::kSoftwareH264, false},
      {fourcc::kYV12, true, fourcc::kSoftwareH264, true},
      {fourcc::kH264, true, fourcc::kSoftwareH264, false},
      {fourcc::kMJPG, true, fourcc::kSoftwareH264, false},
      {MakeFourcc("UYVY"), false, fourcc::kSoftwareH264, true},
      {MakeFourcc("UYVY"), false, fourcc::kCVTB, false},
      {fourcc::kYV12, true, fourcc::kCVTB, false},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsColorConverter(c.source, c.cropped, c.settings), c.converter);
}

TEST(AdmissionRules, ACropCountsOnlyWhenItIsSmallerThanTheSource) {
  EXPECT_FALSE(IsCropped(EvenCropRect({0, 0, 1919, 1079}), 1920, 1080));
  EXPECT_TRUE(IsCropped(EvenCropRect({0, 0, 1279, 1079}), 1920, 1080));
  EXPECT_TRUE(IsCropped(EvenCropRect({0, 0, 1919, 719}), 1920, 1080));
  // An all-zero rectangle evens to size 0 by 0, which is smaller than the source yet means that no
  // crop was asked.
  EXPECT_FALSE(IsCropped(EvenCropRect({0, 0, 0, 0}), 1920, 1080));
}

TEST(AdmissionRules, TakeModeAndBitRate) {
  for (int32_t id : {1, 2, 7}) EXPECT_EQ(TakeModeForStream(id), 0) << id;
  for (int32_t id : {0, 3, 6, 8, -1}) EXPECT_EQ(TakeModeForStream(id), 1) << id;
  // The expected values equal width * height * rate * 0.12: 1920 * 1080 * 30 is 62,208,000, and
  // 0.12 of that is 7,464,960.
  EXPECT_EQ(HardwareBitRate(1920, 1080, 30.0), 7464960);
  EXPECT_EQ(HardwareBitRate(1280, 720, 25.0), 2764800);
  EXPECT_EQ(HardwareBitRate(640, 480, 29.97), 1104814);  // truncated toward zero
}

// Codes outside 1, 3, 4 and 5 fall back to the software encoder, including the gap at 2 and the
// values just past both ends.
TEST(AdmissionRules, GpuCodesMapToEncoderFourccs) {
  const struct {
    int32_t code;
    uint32_t fourcc;
    bool hardware;
  } cases[] = {
      {1, fourcc::kNvidiaH264, true},     {3, fourcc::kIntelH264, true},     {4, fourcc::kE264, true},
      {5, fourcc::kCAMF, true},           {0, fourcc::kSoftwareH264, false}, {2, fourcc::kSoftwareH264, false},
      {-1, fourcc::kSoftwareH264, false}, {6, fourcc::kSoftwareH264, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FourccForGpuCode(c.code), c.fourcc) << c.code;
    EXPECT_EQ(IsHardwareGpuCode(c.code), c.hardware) << c.code;
  }
}

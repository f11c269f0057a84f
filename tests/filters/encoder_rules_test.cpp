// Which encoder codes count as hardware, direct-input and drained, and the
// parameter copy a hardware encoder gets: frame rate at most 60 and a bit
// rate from the picture size and that rate, everything else unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "filters/encoder_codes.h"
#include "filters/hardware_params.h"
#include "kelvo/identifiers.h"

namespace {

using kelvo::EncoderParams;
using kelvo::MakeFourcc;

// One row holds the expected answers of all three predicates, so a new code needs a decision for
// each of them.
struct CodeCase {
  const char code[5];
  bool hardware;
  bool directInput;
  bool drained;
};

// The groups overlap but are not the same: C264 takes direct input and is drained without being
// hardware, and CVTB takes direct input only. The lower-case c264 belongs to none, so case
// matters.
const CodeCase kCodeCases[] = {
    {"E264", true, true, true},    {"I264", true, true, true},    {"N264", true, true, true},
    {"IXBX", true, true, true},    {"AAVC", true, true, true},    {"CAMF", true, true, true},
    {"C264", false, true, true},   {"CVTB", false, true, false},  {"VTHW", false, false, false},
    {"H264", false, false, false}, {"AAC ", false, false, false}, {"c264", false, false, false},
};

TEST(EncoderCodes, GroupsAreExactlyTheListedCodes) {
  for (const CodeCase& c : kCodeCases) {
    const uint32_t code = MakeFourcc(c.code);
    EXPECT_EQ(kelvo::filters::IsHardwareEncoder(code), c.hardware) << c.code;
    EXPECT_EQ(kelvo::filters::IsDirectInputEncoder(code), c.directInput) << c.code;
    EXPECT_EQ(kelvo::filters::DrainsAtEndOfStream(code), c.drained) << c.code;
  }
}

// frameRate is the input; adjustedRate and bitRate are what the copy must hold afterwards.
struct HardwareCase {
  int32_t width;
  int32_t height;
  double frameRate;
  double adjustedRate;
  int32_t bitRate;
};

// The 641 x 481 row works out as 308321 * 12 * 60 / 100 = 2219911.2, which shows that the fraction
// is cut off. The 29.97 row shows that a rate below 60 enters the sum unrounded.
const HardwareCase kHardwareCases[] = {
    {1920, 1080, 75.0, 60.0, 14929920},  // trunc(2073600 * 12 * 60 / 100)
    {1920, 1080, 60.0, 60.0, 14929920}, {1280, 720, 30.0, 30.0, 3317760},
    {641, 481, 60.0, 60.0, 2219911},    // 2219911.2 truncated
    {640, 480, 29.97, 29.97, 1104814},  // 1104814.08 truncated
};

TEST(HardwareParams, CopyGetsClampedRateAndDerivedBitRateOnly) {
  for (const HardwareCase& c : kHardwareCases) {
    auto original = std::make_unique<EncoderParams>();
    // A non-zero fill gives every byte a known value, so a stray write shows in the final memcmp
    // even if it only clears a field.
    std::memset(original.get(), 0x5A, sizeof(EncoderParams));
    original->video.width = c.width;
    original->video.height = c.height;
    original->video.frameRate = c.frameRate;
    original->video.bitRate = 1;
    auto copy = std::make_unique<EncoderParams>(*original);
    kelvo::filters::AdjustForHardware(*copy);
    EXPECT_EQ(copy->video.frameRate, c.adjustedRate) << c.width << "x" << c.height << "@" << c.frameRate;
    EXPECT_EQ(copy->video.bitRate, c.bitRate) << c.width << "x" << c.height << "@" << c.frameRate;
    // Nothing else of the block changes.
    copy->video.frameRate = original->video.frameRate;
    // With the two permitted changes undone, the copy must equal the original byte for byte,
    // including the part of the block that AdjustForHardware has no business with.
    copy->video.bitRate = original->video.bitRate;
    EXPECT_EQ(std::memcmp(copy.get(), original.get(), sizeof(EncoderParams)), 0);
  }
}

// Converting NaN or a value out of range to an integer is undefined in C++, so both need a
// decision before the cast. At 1e12 frames the sum is about 2.5e17, far above the int32_t maximum,
// and is held at that limit.
TEST(HardwareParams, BitRateStaysDefinedForRatesNoIntegerHolds) {
  EXPECT_EQ(kelvo::filters::HardwareBitRate(1920, 1080, std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(kelvo::filters::HardwareBitRate(1920, 1080, 1e12), std::numeric_limits<int32_t>::max());
}

}  // namespace

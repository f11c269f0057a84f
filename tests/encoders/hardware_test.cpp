// The hardware codes through HardwareEncoder.dll's table: every code has a
// record, creation without a device gives null and says why in the log (so
// the engine falls back to 'C264'), and where a device does exist the
// encoder's packets decode.
#include <gtest/gtest.h>

#include <string>

#include "encoder_run.h"
#include "kelvo/identifiers.h"
#include "media_decoder.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

// One code under test; text serves both as the test-name suffix and as the name expected in the
// log.
struct HardwareCode {
  const char* text;
  uint32_t fourcc;
};

// The order matters: the table test compares this list with Keys() element by element, so a
// missing, extra or swapped record fails.
const HardwareCode kCodes[] = {
    {"N264", fourcc::kNvidiaH264}, {"I264", fourcc::kIntelH264}, {"E264", fourcc::kE264},
    {"CAMF", fourcc::kCAMF},       {"IXBX", fourcc::kIXBX},      {"AAVC", fourcc::kAAVC},
};

// The function-local static loads the plug-in on the first call, and the tests in this program
// then share that one table.
const PluginLibrary& Hardware() {
  static const PluginLibrary library("HardwareEncoder.dll");
  return library;
}

TEST(HardwareEncoder, TableOffersExactlyTheSixHardwareCodes) {
  ASSERT_TRUE(Hardware().loaded());
  std::vector<uint32_t> expected;
  for (const HardwareCode& c : kCodes) expected.push_back(c.fourcc);
  EXPECT_EQ(Hardware().Keys(), expected);
  for (const HardwareCode& c : kCodes) {
    const EncoderInfo* info = Hardware().Find(c.fourcc);
    // This has to be an ASSERT, because the lines below read through info.
    ASSERT_NE(info, nullptr) << c.text;
    EXPECT_NE(info->createEncoder, nullptr) << c.text;
    EXPECT_NE(info->encodeSample, nullptr) << c.text;
    EXPECT_NE(info->destroyEncoder, nullptr) << c.text;
    EXPECT_NE(info->getHeaderPair, nullptr) << c.text;
  }
}

class HardwareCodes : public testing::TestWithParam<HardwareCode> {};

// No machine of this project has an encoding device; should one appear,
// the encoder it gives must work.
TEST_P(HardwareCodes, WithoutADeviceCreationFailsWithALogLineNamingTheCode) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  const EncoderInfo* info = Hardware().Find(GetParam().fourcc);
  ASSERT_NE(info, nullptr);
  // The capture must exist before the encoder does, or the lines written during creation would
  // fall before its start mark.
  LogCapture log;
  EncoderParams params = VideoParams(kWidth, kHeight, 30.0, 1'000'000, 0);
  // The parameter block carries the code too, so it is set to agree with the code passed to the
  // creation call.
  params.video.fourcc = GetParam().fourcc;
  EncoderHandle encoder(*info, GetParam().fourcc, params);
  if (encoder.get() == nullptr) {
    EXPECT_TRUE(
        log.Contains(std::string("[HardwareEncoder]CreateEncoder Error!!! no hardware device for ") + GetParam().text));
    EXPECT_TRUE(log.Contains("unavailable: ")) << "each encoder tried says why";
    return;
  }
  ScreenPicture picture(kWidth, kHeight);
  std::vector<Packet> packets;
  for (int i = 0; i < 10; ++i) {
    // Encode may return nothing while the encoder holds a picture back; Drain below fetches the
    // rest, and the count of 10 is taken over both.
    if (auto p = encoder.Encode(&picture.Draw(i))) packets.push_back(std::move(*p));
  }
  for (Packet& p : encoder.Drain(nullptr)) packets.push_back(std::move(p));
  EXPECT_EQ(packets.size(), 10u);
  // The decoder opens with the header pair, which is asked for while the encoder still exists and
  // after the pictures have gone in.
  MediaDecoder decoder = MediaDecoder::H264(HeaderPairBytes(*info, encoder.get()));
  for (const Packet& p : packets) decoder.Decode(p.bytes);
  // An empty packet marks the end of the stream and makes the decoder release pictures it still
  // holds; without it the count could fall short of 10.
  decoder.Decode({});
  EXPECT_EQ(decoder.pictures().size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Codes, HardwareCodes, testing::ValuesIn(kCodes),
                         [](const testing::TestParamInfo<HardwareCode>& p) { return std::string(p.param.text); });

TEST(HardwareEncoder, RefusesCodesAndSizesItDoesNotServe) {
  const EncoderInfo* info = Hardware().Find(fourcc::kNvidiaH264);
  ASSERT_NE(info, nullptr);
  // The first case asks the N264 record for a code of another plug-in; the other two use its own
  // code, so the odd width 321 and the zero size are what gets them refused.
  const struct {
    uint32_t fourcc;
    int32_t width;
    int32_t height;
  } cases[] = {{fourcc::kSoftwareH264, 320, 240}, {fourcc::kNvidiaH264, 321, 240}, {fourcc::kNvidiaH264, 0, 0}};
  for (const auto& c : cases) {
    // A new capture per case keeps the refusal line of an earlier case from satisfying this one.
    LogCapture log;
    EncoderHandle encoder(*info, c.fourcc, VideoParams(c.width, c.height, 30.0));
    EXPECT_EQ(encoder.get(), nullptr);
    EXPECT_TRUE(log.Contains("is not served here")) << c.width << "x" << c.height;
  }
  EXPECT_EQ(info->createEncoder(fourcc::kNvidiaH264, nullptr), nullptr);
}

}  // namespace
}  // namespace kelvo::test

// What the software encoders make of a host's request at settings head
// offset 40 on: the rate control, its cap and buffer, the key-frame
// interval, and the defaults that stand in for values out of range.
#include <gtest/gtest.h>

#include <cstring>

#include "encoder_run.h"
#include "kelvo/encoder_request.h"
#include "video_settings.h"

namespace kelvo::encoders {
namespace {

struct Expected {
  float quality;
  int32_t bitRate;
  int32_t vbvMax;
  int32_t vbvBuffer;
  int32_t keyframeInterval;
};

TEST(VideoSettings, TheHostsRequestAndItsDefaults) {
  const struct {
    const char* name;
    SoftwareEncoderRequest request;
    int32_t flaggedBitRate;  // the head's own bit rate with its flag set; 0 none
    Expected expected;
  } cases[] = {
      {"nothing asked", {}, 0, {-1.0f, 0, 0, 0, 90}},
      {"quality", {.rateControl = RateControl::kQuality, .quality = 18.5f}, 0, {18.5f, 0, 0, 0, 90}},
      {"quality over the head's bit rate", {.rateControl = RateControl::kQuality, .quality = 0.0f}, 500'000,
       {0.0f, 0, 0, 0, 90}},
      {"quality out of range", {.rateControl = RateControl::kQuality, .quality = 52.0f}, 0, {-1.0f, 0, 0, 0, 90}},
      {"capped quality", {.rateControl = RateControl::kQuality, .quality = 30.0f, .vbvMaxRateKbps = 800}, 0,
       {30.0f, 0, 800, 800, 90}},
      {"average rate capped at itself over a second", {.rateControl = RateControl::kAverageRate, .bitRateKbps = 2000},
       0, {-1.0f, 2'000'000, 2000, 2000, 90}},
      {"average rate with cap and buffer",
       {.rateControl = RateControl::kAverageRate, .bitRateKbps = 2000, .vbvMaxRateKbps = 3000,
        .vbvBufferKbits = 6000},
       0, {-1.0f, 2'000'000, 3000, 6000, 90}},
      {"a cap below the average rate is the rate",
       {.rateControl = RateControl::kAverageRate, .bitRateKbps = 2000, .vbvMaxRateKbps = 1000}, 0,
       {-1.0f, 2'000'000, 2000, 2000, 90}},
      {"average rate out of range leaves the head's", {.rateControl = RateControl::kAverageRate, .bitRateKbps = 0},
       500'000, {-1.0f, 500'000, 500, 500, 90}},
      {"an unknown mode", {.rateControl = static_cast<RateControl>(7), .quality = 10.0f, .bitRateKbps = 100}, 0,
       {-1.0f, 0, 0, 0, 90}},
      {"key frames every 500 ms", {.keyframeMs = 500}, 0, {-1.0f, 0, 0, 0, 15}},
      {"key frames too often", {.keyframeMs = 99}, 0, {-1.0f, 0, 0, 0, 90}},
      {"key frames too seldom", {.keyframeMs = 600'001}, 0, {-1.0f, 0, 0, 0, 90}},
  };
  for (const auto& c : cases) {
    EncoderParams params = test::VideoParams(320, 240, 30.0, c.flaggedBitRate, c.flaggedBitRate > 0 ? 1 : 0);
    std::memcpy(params.video.carried, &c.request, sizeof c.request);
    const VideoSettings s = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/true);
    EXPECT_EQ(s.quality, c.expected.quality) << c.name;
    EXPECT_EQ(s.bitRate, c.expected.bitRate) << c.name;
    EXPECT_EQ(s.vbvMaxRateKbps, c.expected.vbvMax) << c.name;
    EXPECT_EQ(s.vbvBufferKbits, c.expected.vbvBuffer) << c.name;
    EXPECT_EQ(s.keyframeInterval, c.expected.keyframeInterval) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::encoders

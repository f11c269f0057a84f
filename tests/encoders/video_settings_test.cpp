// What the software encoders make of a host's request at settings head
// offset 40 on: the rate control, its cap and buffer, the key-frame
// interval, and the defaults that stand in for values out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "encoder_run.h"
#include "kelvo/encoder_request.h"
#include "rate_request.h"
#include "video_settings.h"

namespace kelvo::encoders {
namespace {

// Two independent table tests of how encoder settings are read. The first copies a request struct
// over the carried bytes of freshly built video parameters and checks the five numbers that
// ReadVideoSettings returns. The second starts one step later: it fills a VideoSettings by hand,
// passes it to ReadRateRequest and checks which rate mode comes out, then checks the preset names
// chosen for a speed. Each row builds its own input, so rows do not depend on one another or on
// their order.
struct Expected {
  // -1 stands for no quality asked; 0 is a real request, so a test for "none" has to look for a
  // negative value, not for zero.
  float quality;
  // Bits per second, while the two buffer fields below count in thousands: a request of 2000
  // kbit/s is expected as 2'000'000 here and as 2000 in vbvMax.
  int32_t bitRate;
  int32_t vbvMax;
  int32_t vbvBuffer;
  // Counted in frames, not in milliseconds: at the 30 fps used here, 500 ms gives 500 * 30 / 1000
  // = 15. Rows with no interval, or one out of range, expect 90.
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
      {"quality over the head's bit rate",
       {.rateControl = RateControl::kQuality, .quality = 0.0f},
       500'000,
       {0.0f, 0, 0, 0, 90}},
      {"quality out of range", {.rateControl = RateControl::kQuality, .quality = 52.0f}, 0, {-1.0f, 0, 0, 0, 90}},
      {"capped quality",
       {.rateControl = RateControl::kQuality, .quality = 30.0f, .vbvMaxRateKbps = 800},
       0,
       {30.0f, 0, 800, 800, 90}},
      {"average rate capped at itself over a second",
       {.rateControl = RateControl::kAverageRate, .bitRateKbps = 2000},
       0,
       {-1.0f, 2'000'000, 2000, 2000, 90}},
      {"average rate with cap and buffer",
       {.rateControl = RateControl::kAverageRate, .bitRateKbps = 2000, .vbvMaxRateKbps = 3000, .vbvBufferKbits = 6000},
       0,
       {-1.0f, 2'000'000, 3000, 6000, 90}},
      {"a cap below the average rate is the rate",
       {.rateControl = RateControl::kAverageRate, .bitRateKbps = 2000, .vbvMaxRateKbps = 1000},
       0,
       {-1.0f, 2'000'000, 2000, 2000, 90}},
      {"average rate out of range leaves the head's",
       {.rateControl = RateControl::kAverageRate, .bitRateKbps = 0},
       500'000,
       {-1.0f, 500'000, 500, 500, 90}},
      {"an unknown mode",
       {.rateControl = static_cast<RateControl>(7), .quality = 10.0f, .bitRateKbps = 100},
       0,
       {-1.0f, 0, 0, 0, 90}},
      {"key frames every 500 ms", {.keyframeMs = 500}, 0, {-1.0f, 0, 0, 0, 15}},
      {"key frames too often", {.keyframeMs = 99}, 0, {-1.0f, 0, 0, 0, 90}},
      {"key frames too seldom", {.keyframeMs = 600'001}, 0, {-1.0f, 0, 0, 0, 90}},
  };
  for (const auto& c : cases) {
    // The flag is raised only for rows that name a bit rate, because the reader below is told that
    // the head's rate needs its flag. The 500'000 rows thus show when that rate is used and when a
    // quality request overrides it.
    EncoderParams params = test::VideoParams(320, 240, 30.0, c.flaggedBitRate, c.flaggedBitRate > 0 ? 1 : 0);
    // The request travels as raw bytes, so the struct has to stay trivially copyable and fit the
    // carried area; a change of its layout changes what the reader sees.
    std::memcpy(params.video.carried, &c.request, sizeof c.request);
    const VideoSettings s = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/true);
    // Exact comparison is sound here: -1, 0, 18.5 and 30 have exact float representations.
    EXPECT_EQ(s.quality, c.expected.quality) << c.name;
    EXPECT_EQ(s.bitRate, c.expected.bitRate) << c.name;
    EXPECT_EQ(s.vbvMaxRateKbps, c.expected.vbvMax) << c.name;
    EXPECT_EQ(s.vbvBufferKbits, c.expected.vbvBuffer) << c.name;
    EXPECT_EQ(s.keyframeInterval, c.expected.keyframeInterval) << c.name;
  }
}

// The bit rate is looked at before the quality: 4'000'000 with quality 30 gives 4000 kbit/s and
// quality 0, while a rate of 0 or -5 hands the decision to the quality.
TEST(RateRequest, AverageRateOrQualityAndThePresetForTheSpeed) {
  struct Case {
    int32_t bitRate;
    float quality;
    bool averageBitRate;
    int32_t kbps;
    double expectedQuality;
  };
  const Case cases[] = {
      {4'000'000, 30.0f, true, 4000, 0.0},  // a bit rate wins over the quality factor
      {1999, -1.0f, true, 1, 0.0},          // below one kbit/s: the smallest rate, never 0
      {0, 18.5f, false, 0, 18.5},           // the host's quality factor
      {0, 0.0f, false, 0, 0.0},             // 0 is a quality the host may ask for
      {0, -1.0f, false, 0, 27.0},           // none given: the encoder's default
      {-5, -1.0f, false, 0, 27.0},
  };
  for (const Case& c : cases) {
    VideoSettings settings;
    settings.bitRate = c.bitRate;
    settings.quality = c.quality;
    // Both values are the same in every row, so the checks at the end of the loop show that cap
    // and buffer pass through unchanged in either mode.
    settings.vbvMaxRateKbps = 5000;
    settings.vbvBufferKbits = 2500;
    // 27.0 is the caller's fallback quality, expected back only when the rate is not positive and
    // the quality is negative.
    const RateRequest rate = ReadRateRequest(settings, 27.0);
    SCOPED_TRACE(c.bitRate);
    EXPECT_EQ(rate.averageBitRate, c.averageBitRate);
    EXPECT_EQ(rate.kbps, c.kbps);
    EXPECT_DOUBLE_EQ(rate.quality, c.expectedQuality);
    EXPECT_EQ(rate.vbvMaxRateKbps, 5000);
    EXPECT_EQ(rate.vbvBufferKbits, 2500);
  }
  const std::pair<int32_t, std::string_view> presets[] = {{kSpeedDefault, "own"},       {kSpeedUltrafast, "ultrafast"},
                                                          {kSpeedVeryfast, "veryfast"}, {kSpeedMedium, "medium"},
                                                          {kSpeedMedium + 1, "own"},    {-1, "own"}};
  // "own" is the fallback handed in. It comes back for the default speed and for values just
  // outside the known range, -1 and one past medium.
  for (const auto& [speed, preset] : presets) EXPECT_EQ(PresetForSpeed(speed, "own"), preset) << speed;
}

}  // namespace
}  // namespace kelvo::encoders

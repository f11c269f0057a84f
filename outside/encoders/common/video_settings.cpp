/*
 * Turns the host's parameter block into one VideoSettings, replacing unusable rates, speeds and
 * key frame intervals by defaults or limits. ReadVideoSettings takes the plain fields first, then
 * lets ApplyRateRequest override the rate from the request carried in the same block. Width and
 * height are copied as given; UsableSize is the separate test for them.
 */
#include "video_settings.h"

#include <cmath>
#include <cstring>

namespace kelvo::encoders {
namespace {

constexpr double kDefaultFrameRate = 30.0;
constexpr double kMaxFrameRate = 1000.0;
constexpr int32_t kRateScale = 1001;  // keeps 30000/1001-style rates exact

bool InRange(int32_t value, int32_t most) { return value > 0 && value <= most; }

// Needs s.bitRate already set: a request that is out of range leaves it as it was.
void ApplyRateRequest(const SoftwareEncoderRequest& r, VideoSettings& s) {
  if (r.rateControl == RateControl::kQuality && r.quality >= 0.0f && r.quality <= kMaxQuality) {
    s.quality = r.quality;
    s.bitRate = 0;
  } else if (r.rateControl == RateControl::kAverageRate && InRange(r.bitRateKbps, kMaxBitRateKbps)) {
    s.bitRate = r.bitRateKbps * 1000;
  }
  const int32_t kbps = s.bitRate / 1000 > 0 ? s.bitRate / 1000 : (s.bitRate > 0 ? 1 : 0);
  // A cap below the target rate is ignored: with a target of 4000 kbit/s, a cap of 3000 becomes
  // 4000.
  const bool capAsked = InRange(r.vbvMaxRateKbps, kMaxBitRateKbps) && r.vbvMaxRateKbps >= kbps;
  s.vbvMaxRateKbps = capAsked ? r.vbvMaxRateKbps : kbps;
  const bool bufferAsked = InRange(r.vbvBufferKbits, kMaxVbvBufferKbits);
  // Without a valid buffer size, the buffer holds one second at the cap; without a cap there is no
  // buffer.
  s.vbvBufferKbits = s.vbvMaxRateKbps == 0 ? 0 : bufferAsked ? r.vbvBufferKbits : s.vbvMaxRateKbps;
}

}  // namespace

VideoSettings ReadVideoSettings(const VideoEncoderParams& video, bool bitRateNeedsFlag) noexcept {
  VideoSettings s;
  s.width = video.width;
  s.height = video.height;
  double rate = video.frameRate;
  // Written as a negation so that NaN also gets the default.
  if (!(rate > 0.0)) rate = kDefaultFrameRate;
  if (rate > kMaxFrameRate) rate = kMaxFrameRate;
  const double whole = std::round(rate);
  if (std::fabs(rate - whole) < 1e-9) {
    s.frameRateNum = static_cast<int32_t>(whole);
    s.frameRateDen = 1;
  } else {
    // 29.97 * 1001 = 29999.97 rounds to 30000, giving 30000/1001.
    s.frameRateNum = static_cast<int32_t>(std::lround(rate * kRateScale));
    s.frameRateDen = kRateScale;
  }
  const bool bitRateCounts = bitRateNeedsFlag ? video.bitRateFlag != 0 : true;
  s.bitRate = (bitRateCounts && video.bitRate > 0) ? video.bitRate : 0;
  SoftwareEncoderRequest request{};
  std::memcpy(&request, video.carried, sizeof request);
  const double keyframeSeconds = request.keyframeMs >= kMinKeyframeMs && request.keyframeMs <= kMaxKeyframeMs
                                     ? request.keyframeMs / 1000.0
                                     : kKeyframeSeconds;
  // Counted in pictures: two seconds at 29.97 fps are 59.94, so 60.
  const long interval = std::lround(rate * keyframeSeconds);
  s.keyframeInterval = interval < 1 ? 1 : static_cast<int32_t>(interval);
  s.speed = request.speed >= kSpeedDefault && request.speed <= kSpeedMedium ? request.speed : kSpeedDefault;
  ApplyRateRequest(request, s);
  return s;
}

// Both sides must be even because 4:2:0 chroma has half the luma size each way.
bool UsableSize(int32_t width, int32_t height) noexcept {
  return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

}  // namespace kelvo::encoders

#include "video_settings.h"

#include <cmath>
#include <cstring>

namespace kelvo::encoders {
namespace {

constexpr double kDefaultFrameRate = 30.0;
constexpr double kMaxFrameRate = 1000.0;
constexpr int32_t kRateScale = 1001;  // keeps 30000/1001-style rates exact

}  // namespace

VideoSettings ReadVideoSettings(const VideoEncoderParams& video, bool bitRateNeedsFlag) noexcept {
  VideoSettings s;
  s.width = video.width;
  s.height = video.height;
  double rate = video.frameRate;
  if (!(rate > 0.0)) rate = kDefaultFrameRate;
  if (rate > kMaxFrameRate) rate = kMaxFrameRate;
  const double whole = std::round(rate);
  if (std::fabs(rate - whole) < 1e-9) {
    s.frameRateNum = static_cast<int32_t>(whole);
    s.frameRateDen = 1;
  } else {
    s.frameRateNum = static_cast<int32_t>(std::lround(rate * kRateScale));
    s.frameRateDen = kRateScale;
  }
  const bool bitRateCounts = bitRateNeedsFlag ? video.bitRateFlag != 0 : true;
  s.bitRate = (bitRateCounts && video.bitRate > 0) ? video.bitRate : 0;
  const long interval = std::lround(rate * kKeyframeSeconds);
  s.keyframeInterval = interval < 1 ? 1 : static_cast<int32_t>(interval);
  int32_t speed = kSpeedDefault;
  std::memcpy(&speed, video.carried, sizeof speed);
  s.speed = speed >= kSpeedDefault && speed <= kSpeedMedium ? speed : kSpeedDefault;
  return s;
}

bool UsableSize(int32_t width, int32_t height) noexcept {
  return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

}  // namespace kelvo::encoders

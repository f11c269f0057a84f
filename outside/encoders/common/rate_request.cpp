/*
 * Translates the host's speed and rate settings into a preset name and either a bit rate or a
 * quality factor, with the VBV limits passed through in both cases.
 */
#include "rate_request.h"

#include <iterator>

namespace kelvo::encoders {

const char* PresetForSpeed(int32_t speed, const char* defaultPreset) noexcept {
  // Indexed by the kSpeed values; kSpeedDefault at 0.
  static constexpr const char* kPresets[] = {nullptr, "ultrafast", "superfast", "veryfast", "faster", "fast", "medium"};
  const bool known = speed > kSpeedDefault && speed < static_cast<int32_t>(std::size(kPresets));
  return known ? kPresets[speed] : defaultPreset;
}

RateRequest ReadRateRequest(const VideoSettings& s, double defaultQuality) noexcept {
  RateRequest request{.vbvMaxRateKbps = s.vbvMaxRateKbps, .vbvBufferKbits = s.vbvBufferKbits};
  if (s.bitRate > 0) {
    request.averageBitRate = true;
    // Whole kbit/s, rounded down: 2500900 gives 2500, and 999 gives 1 instead of 0.
    request.kbps = s.bitRate / 1000 > 0 ? s.bitRate / 1000 : 1;
  } else {
    request.quality = s.quality >= 0.0f ? static_cast<double>(s.quality) : defaultQuality;
  }
  return request;
}

}  // namespace kelvo::encoders

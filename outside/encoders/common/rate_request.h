// What a software encoder makes of the host's speed and rate requests: the
// library preset, and average bit rate or constant quality.
#pragma once

#include <cstdint>

#include "video_settings.h"

namespace kelvo::encoders {

// The library preset for a host's speed request (one of the kSpeed values);
// defaultPreset for kSpeedDefault and for values it does not know.
const char* PresetForSpeed(int32_t speed, const char* defaultPreset) noexcept;

struct RateRequest {
  // true: average bit rate of kbps; false: constant quality factor.
  bool averageBitRate = false;
  int32_t kbps = 0;  // at least 1 when averageBitRate
  double quality = 0.0;
  int32_t vbvMaxRateKbps = 0;  // 0: no cap
  int32_t vbvBufferKbits = 0;
};

// A bit rate in the settings asks for the average rate (in whole kbit/s, at
// least 1); without one the host's quality factor counts, or defaultQuality
// when it gave none.
RateRequest ReadRateRequest(const VideoSettings& settings, double defaultQuality) noexcept;

}  // namespace kelvo::encoders

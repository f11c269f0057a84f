// The audio part of the encoder parameter block: audio value 1 is the
// sample rate in Hz, audio value 2 the channel count.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::encoders {

struct AudioSettings {
  int32_t sampleRate = 0;
  int32_t channels = 0;
};

inline constexpr int32_t kMaxAudioChannels = 8;

AudioSettings ReadAudioSettings(const AudioEncoderParams& audio) noexcept;
// A positive rate and 1 to kMaxAudioChannels channels.
bool IsUsable(const AudioSettings& settings) noexcept;

}  // namespace kelvo::encoders

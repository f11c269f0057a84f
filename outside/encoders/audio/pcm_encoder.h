// 'PCM ': no encoding at all. The handle only records the format, so that
// the filter's initialisation succeeds; the table has no EncodeSample, and
// the audio filter then writes the host's samples themselves.
#pragma once

#include <memory>

#include "audio_settings.h"

namespace kelvo::encoders {

class PcmEncoder {
 public:
  // Null, with a log line, for an unusable rate or channel count.
  static std::unique_ptr<PcmEncoder> Create(const EncoderParams& params) noexcept;

 private:
  explicit PcmEncoder(const AudioSettings& settings) noexcept : settings_(settings) {}
  AudioSettings settings_;
};

}  // namespace kelvo::encoders

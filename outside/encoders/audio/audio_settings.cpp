/*
 * Copies the two audio values without checking them; a caller must pass the result through
 * IsUsable before relying on it.
 */
#include "audio_settings.h"

namespace kelvo::encoders {

AudioSettings ReadAudioSettings(const AudioEncoderParams& audio) noexcept {
  return AudioSettings{.sampleRate = audio.audioValue1, .channels = audio.audioValue2};
}

bool IsUsable(const AudioSettings& settings) noexcept {
  return settings.sampleRate > 0 && settings.channels > 0 && settings.channels <= kMaxAudioChannels;
}

}  // namespace kelvo::encoders

/*
 * Builds a handle holding nothing but checked settings; a null result means an unusable format,
 * which is logged, or a failed allocation, which is not.
 */
#include "pcm_encoder.h"

#include <new>

#include "qv_log.h"

namespace kelvo::encoders {

std::unique_ptr<PcmEncoder> PcmEncoder::Create(const EncoderParams& params) noexcept {
  const AudioSettings settings = ReadAudioSettings(params.audio);
  if (!IsUsable(settings)) {
    QvLog_Write(KELVO_TEXT("[AudioEncoder]CreateEncoder Error!!! PCM with %d Hz, %d channels"), settings.sampleRate,
                settings.channels);
    return nullptr;
  }
  return std::unique_ptr<PcmEncoder>(new (std::nothrow) PcmEncoder(settings));
}

}  // namespace kelvo::encoders

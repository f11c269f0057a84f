// "AudioEncoder.dll": 'AAC ' and 'PCM '. The PCM record has no
// EncodeSample, which tells the audio filter to write the samples as they are.
#include "aac_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "libav_log_route.h"
#include "pcm_encoder.h"
#include "plugin_entry.h"

namespace {

using kelvo::encoders::AacEncoder;
using kelvo::encoders::PcmEncoder;
using kelvo::encoders::PluginEntry;

const kelvo::EncoderInfo kEncoders[] = {
    PluginEntry<AacEncoder>::Info(kelvo::fourcc::kAac),
    PluginEntry<PcmEncoder>::Info(kelvo::fourcc::kPcm),  // no Encode: the filter writes PCM samples unencoded
    {},
};

}  // namespace

// libavcodec's messages (the encoder's statistics at its end among them) go to the log.
extern "C" __attribute__((visibility("default"))) const kelvo::EncoderInfo* GetEncoders(void) {
  kelvo::outside::RouteLibavLog();
  return kEncoders;
}

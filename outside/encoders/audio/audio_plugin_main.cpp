// "AudioEncoder.dll": 'AAC ' and 'PCM '. The PCM record has no
// EncodeSample, which tells the audio filter to write the samples as they are.
#include "aac_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "libav_log_route.h"
#include "pcm_encoder.h"

namespace {

using kelvo::EncoderInfo;
using kelvo::EncoderParams;
using kelvo::SampleRecord;
using kelvo::encoders::AacEncoder;
using kelvo::encoders::PcmEncoder;


void* CreateAac(uint32_t, const EncoderParams* params) {
  return params == nullptr ? nullptr : AacEncoder::Create(*params).release();
}

int32_t EncodeAac(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) {
  if (output == nullptr) return -1;
  *output = nullptr;
  if (extra != nullptr) *extra = 0;
  if (handle == nullptr) return -1;
  static_cast<AacEncoder*>(handle)->Encode(input, output, extra);
  return *output != nullptr ? 0 : 1;
}

void DestroyAac(void* handle) { delete static_cast<AacEncoder*>(handle); }

int32_t GetAacHeader(void* handle, uint8_t** data, int32_t* length) {
  if (handle == nullptr || data == nullptr || length == nullptr) return -1;
  static_cast<AacEncoder*>(handle)->GetHeader(data, length);
  return 0;
}

void* CreatePcm(uint32_t, const EncoderParams* params) {
  return params == nullptr ? nullptr : PcmEncoder::Create(*params).release();
}

void DestroyPcm(void* handle) { delete static_cast<PcmEncoder*>(handle); }

const EncoderInfo kEncoders[] = {
    {.fourcc = kelvo::fourcc::kAac,
     .unread4 = {},
     .createEncoder = &CreateAac,
     .encodeSample = &EncodeAac,
     .notCalled = nullptr,
     .destroyEncoder = &DestroyAac,
     .getHeader = &GetAacHeader,
     .getHeaderPair = nullptr,
     .unread440 = {}},
    {.fourcc = kelvo::fourcc::kPcm,
     .unread4 = {},
     .createEncoder = &CreatePcm,
     .encodeSample = nullptr,  // the filter writes PCM samples unencoded
     .notCalled = nullptr,
     .destroyEncoder = &DestroyPcm,
     .getHeader = nullptr,
     .getHeaderPair = nullptr,
     .unread440 = {}},
    {},
};

}  // namespace

// libavcodec's messages (the encoder's statistics at its end among them) go to the log.
extern "C" __attribute__((visibility("default"))) const EncoderInfo* GetEncoders(void) {
  kelvo::outside::RouteLibavLog();
  return kEncoders;
}

// "HardwareEncoder.dll": one encoder-info record per hardware code, all
// served by the same functions, which learn the code at creation.
#include "hardware_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "libav_log_route.h"

namespace {

using kelvo::EncoderInfo;
using kelvo::EncoderParams;
using kelvo::SampleRecord;
using kelvo::encoders::HardwareEncoder;

HardwareEncoder* FromHandle(void* handle) { return static_cast<HardwareEncoder*>(handle); }

void* CreateHardware(uint32_t fourcc, const EncoderParams* params) {
  if (params == nullptr) return nullptr;
  return HardwareEncoder::Create(fourcc, *params).release();
}

int32_t EncodeHardware(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) {
  if (output == nullptr) return -1;
  *output = nullptr;
  if (extra != nullptr) *extra = 0;
  if (handle == nullptr) return -1;
  FromHandle(handle)->Encode(input, output);
  return *output != nullptr ? 0 : 1;
}

void DestroyHardware(void* handle) { delete FromHandle(handle); }

int32_t GetHardwareHeaderPair(void* handle, uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) {
  if (handle == nullptr || sps == nullptr || spsLength == nullptr || pps == nullptr || ppsLength == nullptr) return -1;
  return FromHandle(handle)->GetHeaderPair(sps, spsLength, pps, ppsLength) ? 0 : 1;
}

constexpr EncoderInfo HardwareEntry(uint32_t fourcc) {
  return {.fourcc = fourcc,
          .unread4 = {},
          .createEncoder = &CreateHardware,
          .encodeSample = &EncodeHardware,
          .notCalled = nullptr,
          .destroyEncoder = &DestroyHardware,
          .getHeader = nullptr,
          .getHeaderPair = &GetHardwareHeaderPair,
          .unread440 = {}};
}

const EncoderInfo kEncoders[] = {
    HardwareEntry(kelvo::fourcc::kNvidiaH264),
    HardwareEntry(kelvo::fourcc::kIntelH264),
    HardwareEntry(kelvo::fourcc::kE264),
    HardwareEntry(kelvo::fourcc::kCAMF),
    HardwareEntry(kelvo::fourcc::kIXBX),
    HardwareEntry(kelvo::fourcc::kAAVC),
    {},
};

}  // namespace

// libavcodec's messages (the encoder's statistics at its end among them) go to the log.
extern "C" __attribute__((visibility("default"))) const EncoderInfo* GetEncoders(void) {
  kelvo::outside::RouteLibavLog();
  return kEncoders;
}

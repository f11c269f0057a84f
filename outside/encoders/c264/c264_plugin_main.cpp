// "C264Encoder.dll": the encoder-info table of the software H.264 encoder.
#include <new>

#include "c264_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"

namespace {

using kelvo::EncoderInfo;
using kelvo::EncoderParams;
using kelvo::SampleRecord;
using kelvo::encoders::C264Encoder;

C264Encoder* FromHandle(void* handle) { return static_cast<C264Encoder*>(handle); }

void* CreateC264(uint32_t, const EncoderParams* params) {
  if (params == nullptr) return nullptr;
  return C264Encoder::Create(*params).release();
}

int32_t EncodeC264(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) {
  if (output == nullptr) return -1;
  *output = nullptr;
  if (extra != nullptr) *extra = 0;
  if (handle == nullptr) return -1;
  FromHandle(handle)->Encode(input, output);
  return *output != nullptr ? 0 : 1;
}

void DestroyC264(void* handle) { delete FromHandle(handle); }

int32_t GetC264HeaderPair(void* handle, uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) {
  if (handle == nullptr || sps == nullptr || spsLength == nullptr || pps == nullptr || ppsLength == nullptr) return -1;
  FromHandle(handle)->GetHeaderPair(sps, spsLength, pps, ppsLength);
  return 0;
}

const EncoderInfo kEncoders[] = {
    {.fourcc = kelvo::fourcc::kSoftwareH264,
     .unread4 = {},
     .createEncoder = &CreateC264,
     .encodeSample = &EncodeC264,
     .notCalled = nullptr,
     .destroyEncoder = &DestroyC264,
     .getHeader = nullptr,
     .getHeaderPair = &GetC264HeaderPair,
     .unread440 = {}},
    {},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const EncoderInfo* GetEncoders(void) { return kEncoders; }

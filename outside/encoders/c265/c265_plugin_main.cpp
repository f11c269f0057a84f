// "C265Encoder.dll": the encoder-info table of the software HEVC encoder.
#include <new>

#include "c265_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"

namespace {

using kelvo::EncoderInfo;
using kelvo::EncoderParams;
using kelvo::SampleRecord;
using kelvo::encoders::C265Encoder;

C265Encoder* FromHandle(void* handle) { return static_cast<C265Encoder*>(handle); }

void* CreateC265(uint32_t, const EncoderParams* params) {
  if (params == nullptr) return nullptr;
  return C265Encoder::Create(*params).release();
}

int32_t EncodeC265(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) {
  if (output == nullptr) return -1;
  *output = nullptr;
  if (extra != nullptr) *extra = 0;
  if (handle == nullptr) return -1;
  FromHandle(handle)->Encode(input, output);
  return *output != nullptr ? 0 : 1;
}

void DestroyC265(void* handle) { delete FromHandle(handle); }

int32_t GetC265HeaderPair(void* handle, uint8_t** first, int32_t* firstLength, uint8_t** second, int32_t* secondLength) {
  if (handle == nullptr || first == nullptr || firstLength == nullptr || second == nullptr || secondLength == nullptr) return -1;
  FromHandle(handle)->GetHeaderPair(first, firstLength, second, secondLength);
  return 0;
}

const EncoderInfo kEncoders[] = {
    {.fourcc = kelvo::fourcc::kSoftwareHevc,
     .unread4 = {},
     .createEncoder = &CreateC265,
     .encodeSample = &EncodeC265,
     .notCalled = nullptr,
     .destroyEncoder = &DestroyC265,
     .getHeader = nullptr,
     .getHeaderPair = &GetC265HeaderPair,
     .unread440 = {}},
    {},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const EncoderInfo* GetEncoders(void) { return kEncoders; }

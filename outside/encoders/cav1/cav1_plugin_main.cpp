// "CAV1Encoder.dll": the encoder-info table of the software AV1 encoder.
#include <new>

#include "cav1_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"

namespace {

using kelvo::EncoderInfo;
using kelvo::EncoderParams;
using kelvo::SampleRecord;
using kelvo::encoders::CAV1Encoder;

CAV1Encoder* FromHandle(void* handle) { return static_cast<CAV1Encoder*>(handle); }

void* CreateCAV1(uint32_t, const EncoderParams* params) {
  if (params == nullptr) return nullptr;
  return CAV1Encoder::Create(*params).release();
}

int32_t EncodeCAV1(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) {
  if (output == nullptr) return -1;
  *output = nullptr;
  if (extra != nullptr) *extra = 0;
  if (handle == nullptr) return -1;
  FromHandle(handle)->Encode(input, output);
  return *output != nullptr ? 0 : 1;
}

void DestroyCAV1(void* handle) { delete FromHandle(handle); }

int32_t GetCAV1Header(void* handle, uint8_t** data, int32_t* length) {
  if (handle == nullptr || data == nullptr || length == nullptr) return -1;
  FromHandle(handle)->GetHeader(data, length);
  return 0;
}

const EncoderInfo kEncoders[] = {
    {.fourcc = kelvo::fourcc::kSoftwareAv1,
     .unread4 = {},
     .createEncoder = &CreateCAV1,
     .encodeSample = &EncodeCAV1,
     .notCalled = nullptr,
     .destroyEncoder = &DestroyCAV1,
     .getHeader = &GetCAV1Header,
     .getHeaderPair = nullptr,
     .unread440 = {}},
    {},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const EncoderInfo* GetEncoders(void) { return kEncoders; }

// What an encoder plug-in library offers: the export GetEncoders returns a
// table of encoder-info records (472 bytes each) ended by a record whose
// FOURCC key is 0. The table and the records stay the library's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvo/records.h"

namespace kelvo {

extern "C" {
// Returns a handle, or null on failure. The block may be a temporary copy.
typedef void* (*CreateEncoderFn)(uint32_t fourcc, const EncoderParams* params);
// input null asks for what the encoder still holds back; *output is set to
// null first and stays the encoder's until the next call on this handle.
typedef int32_t (*EncodeSampleFn)(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra);
typedef void (*DestroyEncoderFn)(void* handle);
typedef int32_t (*GetHeaderFn)(void* handle, uint8_t** data, int32_t* length);
typedef int32_t (*GetHeaderPairFn)(void* handle, uint8_t** data1, int32_t* length1, uint8_t** data2, int32_t* length2);
}

struct EncoderInfo {
  uint32_t fourcc;  // 0: key; 0 ends the table
  uint8_t unread4[388];
  CreateEncoderFn createEncoder;    // 392
  EncodeSampleFn encodeSample;      // 400: may be null
  void* notCalled;                  // 408
  DestroyEncoderFn destroyEncoder;  // 416
  GetHeaderFn getHeader;            // 424: may be null
  GetHeaderPairFn getHeaderPair;    // 432: may be null
  uint8_t unread440[32];
};

static_assert(sizeof(EncoderInfo) == 472);
static_assert(offsetof(EncoderInfo, createEncoder) == 392);
static_assert(offsetof(EncoderInfo, encodeSample) == 400);
static_assert(offsetof(EncoderInfo, destroyEncoder) == 416);
static_assert(offsetof(EncoderInfo, getHeader) == 424);
static_assert(offsetof(EncoderInfo, getHeaderPair) == 432);

extern "C" typedef const EncoderInfo* (*GetEncodersFn)(void);

}  // namespace kelvo

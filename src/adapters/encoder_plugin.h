// The engine's way to an encoder plug-in's five functions, through the
// encoder-info record that the plug-in lookup found.
#pragma once

#include "kelvo/encoder_plugin.h"

namespace kelvo::adapters {

inline void* CreateEncoder(const EncoderInfo& info, uint32_t fourcc, const EncoderParams& params) noexcept {
  return info.createEncoder ? info.createEncoder(fourcc, &params) : nullptr;
}

inline bool CanEncodeSamples(const EncoderInfo& info) noexcept { return info.encodeSample != nullptr; }

// *output is set to null first; a null output means no packet this time.
inline void EncodeSample(const EncoderInfo& info, void* handle, SampleRecord* input, SampleRecord** output,
                         int64_t* extra) noexcept {
  *output = nullptr;
  if (info.encodeSample) info.encodeSample(handle, input, output, extra);
}

inline void DestroyEncoder(const EncoderInfo& info, void* handle) noexcept {
  if (info.destroyEncoder && handle) info.destroyEncoder(handle);
}

inline bool HasHeaderPair(const EncoderInfo& info) noexcept { return info.getHeaderPair != nullptr; }
inline bool HasHeader(const EncoderInfo& info) noexcept { return info.getHeader != nullptr; }

inline void GetHeaderPair(const EncoderInfo& info, void* handle, uint8_t** data1, int32_t* length1, uint8_t** data2,
                          int32_t* length2) noexcept {
  if (info.getHeaderPair) info.getHeaderPair(handle, data1, length1, data2, length2);
}

inline void GetHeader(const EncoderInfo& info, void* handle, uint8_t** data, int32_t* length) noexcept {
  if (info.getHeader) info.getHeader(handle, data, length);
}

}  // namespace kelvo::adapters

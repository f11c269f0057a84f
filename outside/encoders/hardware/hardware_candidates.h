// Which libavcodec hardware encoders serve each hardware code, in the order
// they are tried.
#pragma once

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <span>

namespace kelvo::encoders {

struct HardwareCandidate {
  const char* encoderName;
  // AV_HWDEVICE_TYPE_NONE: the encoder opens its device itself and takes
  // system-memory frames; otherwise frames are uploaded to a device of this type.
  AVHWDeviceType deviceType;
  // The system-memory layout the encoder (or the upload) takes.
  AVPixelFormat inputFormat;
};

// Empty for a code that is not a hardware code.
std::span<const HardwareCandidate> CandidatesFor(uint32_t fourcc) noexcept;

}  // namespace kelvo::encoders

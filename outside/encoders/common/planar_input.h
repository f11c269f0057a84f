// Checks an input frame record against the size that an encoder was made for.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::encoders {

enum class PlanarInputFault {
  kNone,
  kNotPlanar,     // not a planar YUV 4:2:0 frame record
  kSizeMismatch,  // width or height differ from the encoder's
  kBadPlanes,     // a colour plane missing or a stride below the row width
};

PlanarInputFault CheckPlanarInput(const FrameRecord& frame, int32_t width, int32_t height) noexcept;

// A short narrow text for log lines.
const char* DescribeFault(PlanarInputFault fault) noexcept;

// Whether the frame fits (CheckPlanarInput); a frame that does not is
// logged as refused under the encoder's tag ("C264Encoder") with its fault,
// its size and kind and the encoder's size.
bool AcceptPlanarInput(const FrameRecord& frame, int32_t width, int32_t height, const char* encoder) noexcept;

}  // namespace kelvo::encoders

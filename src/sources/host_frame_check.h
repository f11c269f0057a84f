// Whether a host frame declares no more than its buffers can hold, as far
// as the conversion reads them: a frame that fails is given back
// unconverted instead of being read out of bounds.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::sources {

// Null when the conversion may read the frame in the pixel format; else the
// reason, for the log. bitmapOnly: the planar-resize path, which reads
// top-down 32-bit bitmaps only.
const char* HostFrameFault(const FrameRecord& frame, int32_t pixelFormat, bool bitmapOnly) noexcept;

}  // namespace kelvo::sources

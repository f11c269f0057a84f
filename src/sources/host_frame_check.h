// Whether a host frame declares no more than its buffers can hold, as far
// as the conversion reads them: a frame that fails is given back
// unconverted instead of being read out of bounds.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::sources {

// The bytes a bitmap frame holds: its image size, or for an uncompressed
// bitmap that leaves it 0 (Windows allows that) the size of its rows padded
// to 4 bytes each; 0 when neither gives a size.
uint32_t BitmapImageSize(const BitmapInfoHeader& header) noexcept;

// The frame as the conversion reads it: a bitmap with its image size
// filled in by BitmapImageSize, any other frame unchanged.
FrameRecord WithBitmapImageSize(const FrameRecord& frame) noexcept;

// Null when the conversion may read the frame in the pixel format; else the
// reason, for the log. bitmapOnly: the planar-resize path, which reads
// top-down 32-bit bitmaps only.
const char* HostFrameFault(const FrameRecord& frame, int32_t pixelFormat, bool bitmapOnly) noexcept;

}  // namespace kelvo::sources

// Puts an engine frame record (planar Y, U, V) into a libavutil frame of
// the layout a hardware encoder takes.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "kelvo/records.h"

namespace kelvo::encoders {

// target: allocated, writable, of the record's size, format YUV420P or
// NV12. False for any other format.
bool CopyIntoFrame(const FrameRecord& source, AVFrame& target) noexcept;

}  // namespace kelvo::encoders

// The reference that converted pictures are compared with: libswscale's own
// output (bilinear, to planar YUV 4:2:0).
#pragma once

#include <cstdint>

#include "host_picture.h"

namespace kelvo::test {

// The picture converted and scaled to width x height; a format that
// libswscale refuses fails the current test.
Yuv420 ReferenceConversion(const HostPicture& input, int32_t width, int32_t height);

}  // namespace kelvo::test

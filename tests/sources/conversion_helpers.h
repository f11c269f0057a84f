// Running the codec library's scaler on test pictures.
#pragma once

#include <cstdint>

#include "host_picture.h"

namespace kelvo::test {

// The picture in another pixel format and size through ck_scaler_*; an
// empty picture (no planes) when the scaler refuses.
HostPicture ScaleWithCodecKit(const HostPicture& input, int32_t pixelFormat, int32_t width, int32_t height);

// A planar YUV 4:2:0 picture of the scaler's code 0 as its planes.
Yuv420 AsYuv420(const HostPicture& picture);

}  // namespace kelvo::test

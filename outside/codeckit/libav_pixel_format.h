// The scaler's pixel format codes (the older libavutil numbering, part of
// the codec library's interface) mapped by name onto the installed
// libavutil's values. Shared by the scaler and the tests that compare with
// libswscale directly.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace codeckit {

inline AVPixelFormat AvFormatOf(int32_t code) noexcept {
  switch (code) {
    case 0:
      return AV_PIX_FMT_YUV420P;
    case 1:
      return AV_PIX_FMT_YUYV422;
    case 3:
      return AV_PIX_FMT_BGR24;
    case 17:
      return AV_PIX_FMT_UYVY422;
    case 25:
      return AV_PIX_FMT_NV12;
    case 27:
      return AV_PIX_FMT_ARGB;
    case 28:
      return AV_PIX_FMT_RGBA;
    case 30:
      return AV_PIX_FMT_BGRA;
    default:
      return AV_PIX_FMT_NONE;
  }
}

}  // namespace codeckit

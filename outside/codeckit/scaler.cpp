// The scaler on POSIX: a thin layer over libswscale, with libyuv serving
// the conversions to planar YUV 4:2:0 that it does at an unchanged size
// (same colour matrix, several times faster).
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <cstddef>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "codeckit.h"
#include "libav_log_route.h"
#include "libav_pixel_format.h"
#include "scaler_arguments.h"

namespace {

using Planes = const uint8_t* const*;
using Strides = const int32_t*;
using Outputs = uint8_t* const*;
using Route = int (*)(Planes src, Strides srcStrides, Outputs dst, Strides dstStrides, int width, int height);

// libyuv names packed RGB by its 32-bit word: its ARGB is the bytes B G R A.
template <int (*Convert)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int)>
int PackedToI420(Planes src, Strides ss, Outputs dst, Strides ds, int width, int height) {
  return Convert(src[0], ss[0], dst[0], ds[0], dst[1], ds[1], dst[2], ds[2], width, height);
}

// Plane copies go in 64-byte vector moves: libyuv's copy rows and the C
// library's memcpy both hand such blocks to rep movsb, which some
// processors run several times slower when the destination lies a little
// ahead of the source modulo the page size (as separately allocated planes
// often do). This file is built with loop-pattern recognition off so that
// the loop stays a loop.
void CopyBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
  constexpr size_t kChunk = 64;
  size_t done = 0;
  for (; done + kChunk <= bytes; done += kChunk) std::memcpy(dst + done, src + done, kChunk);
  if (done < bytes) std::memcpy(dst + done, src + done, bytes - done);
}

void CopyPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int rowBytes, int rows) {
  if (srcStride == rowBytes && dstStride == rowBytes) {
    CopyBytes(dst, src, static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
    return;
  }
  for (int row = 0; row < rows; ++row) {
    CopyBytes(dst + static_cast<std::ptrdiff_t>(row) * dstStride, src + static_cast<std::ptrdiff_t>(row) * srcStride,
              static_cast<size_t>(rowBytes));
  }
}

int Nv12ToI420(Planes src, Strides ss, Outputs dst, Strides ds, int width, int height) {
  CopyPlane(src[0], ss[0], dst[0], ds[0], width, height);
  libyuv::SplitUVPlane(src[1], ss[1], dst[1], ds[1], dst[2], ds[2], (width + 1) / 2, (height + 1) / 2);
  return 0;
}

int I420ToI420(Planes src, Strides ss, Outputs dst, Strides ds, int width, int height) {
  CopyPlane(src[0], ss[0], dst[0], ds[0], width, height);
  CopyPlane(src[1], ss[1], dst[1], ds[1], (width + 1) / 2, (height + 1) / 2);
  CopyPlane(src[2], ss[2], dst[2], ds[2], (width + 1) / 2, (height + 1) / 2);
  return 0;
}

Route YuvRouteOf(int32_t srcFormat, int32_t dstFormat) {
  if (dstFormat != 0) return nullptr;
  switch (srcFormat) {
    case 0:
      return &I420ToI420;
    case 1:
      return &PackedToI420<libyuv::YUY2ToI420>;
    case 3:
      return &PackedToI420<libyuv::RGB24ToI420>;
    case 17:
      return &PackedToI420<libyuv::UYVYToI420>;
    case 25:
      return &Nv12ToI420;
    case 27:
      return &PackedToI420<libyuv::BGRAToI420>;
    case 28:
      return &PackedToI420<libyuv::ABGRToI420>;
    case 30:
      return &PackedToI420<libyuv::ARGBToI420>;
    default:
      return nullptr;
  }
}

// libswscale's fast YUV to RGB path leaves the last pixels of rows whose
// width is no multiple of 8 unwritten; the accurate one writes every pixel.
int ExtraFlags(int32_t dstFormat) {
  const codeckit::PixelLayout* layout = codeckit::FindLayout(dstFormat);
  return layout && layout->family == codeckit::Family::kRgb ? SWS_ACCURATE_RND : 0;
}

struct NativeScaler {
  int32_t srcFormat;
  int32_t dstFormat;
  int32_t width;
  int32_t height;
  Route route;      // libyuv at an unchanged size, else null
  SwsContext* sws;  // libswscale otherwise
};

}  // namespace

extern "C" void* ck_scaler_create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat, int32_t dstWidth,
                                  int32_t dstHeight, int32_t dstFormat, int32_t flags, void* srcFilter, void* dstFilter,
                                  const double* params) {
  if (!codeckit::AcceptedCreation(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat, srcFilter, dstFilter,
                                  params)) {
    return nullptr;
  }
  const bool sameSize = srcWidth == dstWidth && srcHeight == dstHeight;
  const Route route = sameSize ? YuvRouteOf(srcFormat, dstFormat) : nullptr;
  SwsContext* sws = nullptr;
  if (!route) {
    // libswscale's warnings (a conversion without a fast path) go to the log, not to the host's terminal.
    kelvo::outside::RouteLibavLog();
    sws = sws_getContext(srcWidth, srcHeight, codeckit::AvFormatOf(srcFormat), dstWidth, dstHeight,
                         codeckit::AvFormatOf(dstFormat), flags | ExtraFlags(dstFormat), nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
  }
  auto* scaler = new (std::nothrow) NativeScaler{srcFormat, dstFormat, srcWidth, srcHeight, route, sws};
  if (!scaler) sws_freeContext(sws);
  return scaler;
}

extern "C" int32_t ck_scaler_scale(void* context, const uint8_t* const srcPlanes[], const int32_t srcStrides[],
                                   int32_t srcSliceY, int32_t srcSliceHeight, uint8_t* const dstPlanes[],
                                   const int32_t dstStrides[]) {
  auto* scaler = static_cast<NativeScaler*>(context);
  if (!scaler || !srcStrides || !dstStrides) return -1;
  if (!codeckit::HasPlanes(scaler->srcFormat, srcPlanes) || !codeckit::HasPlanes(scaler->dstFormat, dstPlanes)) {
    return -1;
  }
  if (srcSliceY != 0 || srcSliceHeight != scaler->height) return -1;
  if (scaler->route) {
    return scaler->route(srcPlanes, srcStrides, dstPlanes, dstStrides, scaler->width, scaler->height) == 0
               ? scaler->height
               : -1;
  }
  return sws_scale(scaler->sws, srcPlanes, srcStrides, srcSliceY, srcSliceHeight, dstPlanes, dstStrides);
}

extern "C" void ck_scaler_free(void* context) {
  auto* scaler = static_cast<NativeScaler*>(context);
  if (!scaler) return;
  sws_freeContext(scaler->sws);
  delete scaler;
}

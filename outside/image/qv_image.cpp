// Qv_Image on POSIX: a thin layer over libyuv.
#include "qv_image.h"

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include "resize_arguments.h"

extern "C" int32_t QvImage_BgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) {
  if (!bgra || !block || width <= 0 || height <= 0) return -1;
  const int32_t chromaWidth = (width + 1) / 2;
  uint8_t* planeY = block;
  uint8_t* planeV = planeY + static_cast<std::ptrdiff_t>(width) * height;
  uint8_t* planeU = planeV + static_cast<std::ptrdiff_t>(chromaWidth) * ((height + 1) / 2);
  // libyuv's ARGB is the bytes B G R A; I420 with the two chroma planes swapped is YV12.
  return libyuv::ARGBToI420(bgra, 4 * width, planeY, width, planeU, chromaWidth, planeV, chromaWidth, width, height) ==
                 0
             ? 0
             : -1;
}

extern "C" int32_t QvImage_ResizePlane(const uint8_t* src, QvImageSize srcSize, int32_t srcStride,
                                       const QvImageRect* region, uint8_t* dst, int32_t dstStride, QvImageSize dstSize,
                                       double xFactor, double yFactor, int32_t interpolation) {
  const QvImageSize covered =
      qvimage::CoveredSize(src, srcSize, srcStride, region, dst, dstStride, dstSize, xFactor, yFactor, interpolation);
  if (covered.width == 0) return -1;
  const uint8_t* origin = src + static_cast<std::ptrdiff_t>(region->y) * srcStride + region->x;
  libyuv::ScalePlane(origin, srcStride, region->width, region->height, dst, dstStride, covered.width, covered.height,
                     libyuv::kFilterBilinear);
  return 0;
}

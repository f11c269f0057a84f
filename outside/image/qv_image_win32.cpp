// Qv_Image on Windows: the portable implementation.
#include "portable/image_portable.h"
#include "qv_image.h"
#include "resize_arguments.h"

// Refuses null addresses and empty sizes here, before the portable conversion, whose result is not
// looked at.
extern "C" int32_t QvImage_BgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) {
  if (!bgra || !block || width <= 0 || height <= 0) return -1;
  qvimage::portable::BgraToYv12(bgra, block, width, height);
  return 0;
}

extern "C" int32_t QvImage_ResizePlane(const uint8_t* src, QvImageSize srcSize, int32_t srcStride,
                                       const QvImageRect* region, uint8_t* dst, int32_t dstStride, QvImageSize dstSize,
                                       double xFactor, double yFactor, int32_t interpolation) {
  // A region 100 wide at factor 0.5 covers 50 columns, or 40 if the destination is only 40 wide.
  const QvImageSize covered =
      qvimage::CoveredSize(src, srcSize, srcStride, region, dst, dstStride, dstSize, xFactor, yFactor, interpolation);
  // An accepted call covers at least 1 x 1, so width 0 can only mean refusal. Past this point
  // region is known to be non-null.
  if (covered.width == 0) return -1;
  return qvimage::portable::ResizePlane(src, srcStride, *region, dst, dstStride, covered, xFactor, yFactor) ? 0 : -1;
}

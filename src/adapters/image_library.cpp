/*
 * Turns the engine's plane types into those of the image library and its status codes into bool,
 * where only 0 counts as success. Both functions work on the caller's buffers and keep no state.
 */
#include "adapters/image_library.h"

#include "qv_image.h"

namespace kelvo::adapters {

bool ConvertBgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) noexcept {
  return QvImage_BgraToYv12(bgra, block, width, height) == 0;
}

bool ResizePlaneLinear(const uint8_t* source, PlaneSize sourceSize, int32_t sourceStride, const PlaneRegion& region,
                       uint8_t* target, int32_t targetStride, PlaneSize targetSize, double xFactor,
                       double yFactor) noexcept {
  // Lives on the stack, so the pointer passed below is good only during the call.
  const QvImageRect rect{region.x, region.y, region.width, region.height};
  return QvImage_ResizePlane(source, QvImageSize{sourceSize.width, sourceSize.height}, sourceStride, &rect, target,
                             targetStride, QvImageSize{targetSize.width, targetSize.height}, xFactor, yFactor,
                             kQvImageLinear) == 0;
}

}  // namespace kelvo::adapters

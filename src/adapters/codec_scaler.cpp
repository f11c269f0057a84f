/*
 * Wraps one scaler context of the codec library. Create must succeed before Scale is called, since
 * Scale hands context_ on without a test.
 */
#include "adapters/codec_scaler.h"

#include "codeckit.h"

namespace kelvo::adapters {

bool CodecScaler::Create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat, int32_t dstWidth, int32_t dstHeight,
                         int32_t dstFormat) noexcept {
  // The old context goes first, so a refused Create leaves the scaler empty rather than with its
  // former sizes.
  Free();
  context_ = ck_scaler_create(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat, kCkScalerBilinear,
                              nullptr, nullptr, nullptr);
  return context_ != nullptr;
}

int32_t CodecScaler::Scale(const uint8_t* const srcPlanes[4], const int32_t srcStrides[4], int32_t rows,
                           uint8_t* const dstPlanes[4], const int32_t dstStrides[4]) noexcept {
  return ck_scaler_scale(context_, srcPlanes, srcStrides, 0, rows, dstPlanes, dstStrides);
}

void CodecScaler::Free() noexcept {
  if (context_) ck_scaler_free(context_);
  // Nulled so that a second Free, or the destructor after it, does nothing.
  context_ = nullptr;
}

}  // namespace kelvo::adapters

#include "filters/hardware_params.h"

#include <cmath>
#include <limits>

namespace kelvo::filters {

namespace {

// Truncation toward zero that stays defined for every double: a value the
// 32-bit range cannot hold saturates, and no number gives 0.
int32_t TruncateToInt32(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t HardwareBitRate(int32_t width, int32_t height, double frameRate) noexcept {
  // The 32-bit product wraps as the encoders expect, without signed overflow.
  const auto pixels = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
  return TruncateToInt32(static_cast<double>(pixels) * 1.5 * 8.0 * frameRate / 100.0);
}

void AdjustForHardware(EncoderParams& copy) noexcept {
  if (copy.video.frameRate > kHardwareMaxFrameRate) copy.video.frameRate = kHardwareMaxFrameRate;
  copy.video.bitRate = HardwareBitRate(copy.video.width, copy.video.height, copy.video.frameRate);
}

}  // namespace kelvo::filters

// The parameter adjustments that a hardware encoder gets on its own copy
// of the encoder parameter block: frame rate at most 60, and a bit rate
// derived from the picture size and that frame rate.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::filters {

inline constexpr double kHardwareMaxFrameRate = 60.0;

// trunc(width * height * 1.5 * 8 * frameRate / 100), width * height taken
// as a 32-bit product.
int32_t HardwareBitRate(int32_t width, int32_t height, double frameRate) noexcept;

// Clamps the frame rate and writes the bit rate into the copy.
void AdjustForHardware(EncoderParams& copy) noexcept;

}  // namespace kelvo::filters

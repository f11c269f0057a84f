// The groups of encoder FOURCCs that change how a filter treats its encoder:
// hardware encoders (adjusted parameters, software fallback, null-input
// drain), direct-input encoders (fed the source's frame itself) and the
// encoders drained at the end of a stream.
#pragma once

#include <cstdint>

#include "kelvo/identifiers.h"

namespace kelvo::filters {

constexpr bool IsHardwareEncoder(uint32_t code) noexcept {
  return code == fourcc::kE264 || code == fourcc::kIntelH264 || code == fourcc::kNvidiaH264 || code == fourcc::kIXBX ||
         code == fourcc::kAAVC || code == fourcc::kCAMF;
}

// Encoders that take the source's frame without a copy.
constexpr bool IsDirectInputEncoder(uint32_t code) noexcept {
  return IsHardwareEncoder(code) || code == fourcc::kSoftwareH264 || code == fourcc::kCVTB;
}

// Encoders whose held-back packets are drained when a stream ends.
constexpr bool DrainsAtEndOfStream(uint32_t code) noexcept {
  return IsHardwareEncoder(code) || code == fourcc::kSoftwareH264;
}

static_assert(fourcc::kPcm == 0x204D4350u);
static_assert(fourcc::kE264 == 0x34363245u && fourcc::kIXBX == 0x58425849u && fourcc::kCAMF == 0x464D4143u);

}  // namespace kelvo::filters

// H.264 Annex B byte streams: NAL units behind 3- or 4-byte start codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::encoders {

inline constexpr int kNalIdrSlice = 5;
inline constexpr int kNalSps = 7;
inline constexpr int kNalPps = 8;

// The NAL units of a stream, each with its own start code in front.
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> stream);

// nal_unit_type of a unit as SplitAnnexB gives it; -1 when it has no payload.
int NalType(std::span<const uint8_t> unit) noexcept;

}  // namespace kelvo::encoders

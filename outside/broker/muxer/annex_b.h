// H.264 Annex B byte streams (NAL units behind 3- or 4-byte start codes)
// and their conversion to the 4-byte length-prefixed form of avcC tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace broker::mux {

using NalUnit = std::span<const uint8_t>;

inline constexpr int kNalIdrSlice = 5;
inline constexpr int kNalSps = 7;
inline constexpr int kNalPps = 8;

// The NAL units of a stream without their start codes, trailing zero bytes
// dropped. Bytes before the first start code are not a unit.
std::vector<NalUnit> SplitAnnexB(std::span<const uint8_t> stream);

// The units up to the first slice of the packet, the slice last and
// reaching to the end of the stream: enough to learn the packet's
// parameter sets and whether it is a keyframe (an access unit puts them
// before its slices) without reading the slice data.
std::vector<NalUnit> SplitAnnexBUntilSlice(std::span<const uint8_t> stream);

// nal_unit_type, or -1 for an empty unit.
int NalType(NalUnit unit) noexcept;

// A packet is a keyframe when it carries an IDR slice.
bool HasIdrSlice(const std::vector<NalUnit>& units) noexcept;

// Bytes that WriteLengthPrefixed writes: 4 + size of every unit.
size_t LengthPrefixedSize(const std::vector<NalUnit>& units) noexcept;
void WriteLengthPrefixed(const std::vector<NalUnit>& units, uint8_t* out) noexcept;

}  // namespace broker::mux

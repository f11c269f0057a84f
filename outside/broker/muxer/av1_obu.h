// AV1 packets as libaom writes them: a sequence of OBUs, each with its
// size field. A key frame's packet starts a new coded video sequence with
// a sequence header OBU.
#pragma once

#include <cstdint>
#include <span>

namespace broker::mux {

inline constexpr int kAv1ObuSequenceHeader = 1;

// Whether the OBUs hold a sequence header; false for bytes that are not
// OBUs with size fields.
bool HasAv1SequenceHeader(std::span<const uint8_t> obus) noexcept;

}  // namespace broker::mux

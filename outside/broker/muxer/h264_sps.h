// The fields of an H.264 sequence parameter set that a container needs:
// profile, level, chroma format and bit depths (avcC) and the picture size.
#pragma once

#include <cstdint>
#include <optional>

#include "annex_b.h"

namespace broker::mux {

struct SpsInfo {
  int profileIdc = 0;
  int constraintFlags = 0;
  int levelIdc = 0;
  int chromaFormatIdc = 1;
  int bitDepthLuma = 8;
  int bitDepthChroma = 8;
  int width = 0;  // after frame cropping
  int height = 0;
};

// The unit starts with its NAL header byte (type 7); null when it is not an
// SPS or ends before the frame size.
std::optional<SpsInfo> ParseSps(NalUnit unit);

// Profiles whose SPS carries chroma format and bit depths (and whose avcC
// record carries them too).
bool IsHighProfile(int profileIdc) noexcept;

}  // namespace broker::mux

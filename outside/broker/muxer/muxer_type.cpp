/*
 * Checks a raw container number against the known types, and gives each type its display name and
 * H.264 framing.
 */
#include "muxer_type.h"

namespace broker::mux {

std::optional<MuxerType> MuxerTypeFromValue(int32_t value) noexcept {
  switch (value) {
    case static_cast<int32_t>(MuxerType::kMatroska):
    case static_cast<int32_t>(MuxerType::kFragmentedMp4):
    case static_cast<int32_t>(MuxerType::kMpegTs):
      // The cast is reached only for the listed values; 0 or 4, for example, gives nullopt.
      return static_cast<MuxerType>(value);
    default:
      return std::nullopt;
  }
}

const char* MuxerTypeName(MuxerType type) noexcept {
  switch (type) {
    case MuxerType::kMatroska:
      return "Matroska";
    case MuxerType::kFragmentedMp4:
      return "fragmented MP4";
    case MuxerType::kMpegTs:
      return "MPEG-TS";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

H264Framing FramingOf(MuxerType type) noexcept {
  return type == MuxerType::kMpegTs ? H264Framing::kAnnexB : H264Framing::kLengthPrefixed;
}

}  // namespace broker::mux

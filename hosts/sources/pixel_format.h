// The pixel formats a host video source can deliver: every FOURCC of the
// engine's conversion table, plus 'YUV2', which the hardware push set-up
// asks for. Each entry says how its bytes lie and which frame record kind
// carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::host {

enum class PixelLayout {
  kYuv420Planar,  // Y plane, U plane, V plane
  kNv12,          // Y plane, one interleaved U/V plane
  kYuyv,          // packed 4:2:2, bytes Y0 U Y1 V
  kUyvy,          // packed 4:2:2, bytes U Y0 V Y1
  kBgr24,         // bytes B G R
  kArgb32,        // bytes A R G B
  kBgra32,        // bytes B G R A
  kRgba32,        // bytes R G B A
};

struct PixelFormat {
  uint32_t fourcc;
  PixelLayout layout;
  int bitsPerPixel;   // of the packed layouts; 12 for the 4:2:0 ones
  bool planarRecord;  // carried as a planar frame record (kind 1), else as a bitmap (kind 0)
};

// The nine formats of the conversion table, in its order.
const std::vector<PixelFormat>& ConversionTableFormats();
// Any format a host source can deliver, or null.
const PixelFormat* FindPixelFormat(uint32_t fourcc);

// "UYVY", "RGB " or "RGB" (a missing fourth character is a space); case is kept.
std::optional<uint32_t> ParseFourcc(std::string_view text);
// Four characters, a trailing space kept.
std::string FourccText(uint32_t fourcc);

}  // namespace kelvo::host

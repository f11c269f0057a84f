/*
 * Maps FOURCC codes to byte layouts and frame record kinds, and converts the codes to and from
 * text. Lookups hand out pointers into function-local statics, so callers never free them.
 */
#include "pixel_format.h"

#include "kelvo/identifiers.h"

namespace kelvo::host {

const std::vector<PixelFormat>& ConversionTableFormats() {
  static const std::vector<PixelFormat> formats = {
      {MakeFourcc("UYVY"), PixelLayout::kUyvy, 16, false},   {MakeFourcc("YUY2"), PixelLayout::kYuyv, 16, false},
      {MakeFourcc("yuv2"), PixelLayout::kUyvy, 16, false},   {MakeFourcc("YV12"), PixelLayout::kYuv420Planar, 12, true},
      {MakeFourcc("RGBA"), PixelLayout::kArgb32, 32, false}, {MakeFourcc("ARGB"), PixelLayout::kBgra32, 32, false},
      {MakeFourcc("ABGR"), PixelLayout::kRgba32, 32, false}, {MakeFourcc("RGB "), PixelLayout::kBgr24, 24, false},
      {MakeFourcc("NV12"), PixelLayout::kNv12, 12, true},
  };
  return formats;
}

const PixelFormat* FindPixelFormat(uint32_t fourcc) {
  static const PixelFormat pushFormat{fourcc::kYUV2, PixelLayout::kYuyv, 16, false};
  // Checked apart from the table, where only lowercase 'yuv2' appears, and with the other byte
  // order (kUyvy). Folding case would mix the two up.
  if (fourcc == pushFormat.fourcc) return &pushFormat;
  for (const PixelFormat& format : ConversionTableFormats()) {
    if (format.fourcc == fourcc) return &format;
  }
  return nullptr;
}

std::optional<uint32_t> ParseFourcc(std::string_view text) {
  if (text.size() == 3) {
    // "RGB" becomes "RGB ", the spelling the table entry uses.
    char padded[5] = {text[0], text[1], text[2], ' ', 0};
    return MakeFourcc(padded);
  }
  if (text.size() != 4) return std::nullopt;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  }
  char code[5] = {text[0], text[1], text[2], text[3], 0};
  return MakeFourcc(code);
}

std::string FourccText(uint32_t fourcc) {
  std::string text(4, ' ');
  // Lowest byte first: 0x32595559 gives "YUY2".
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
  return text;
}

}  // namespace kelvo::host

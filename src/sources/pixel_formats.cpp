/*
 * Maps a stream's FOURCC to the scaler's pixel format and the frame kind through one table, and
 * answers layout questions about those formats. The layout functions work from the pixel format
 * code alone, and the frame checks and copies build their byte counts on them.
 */
#include "sources/pixel_formats.h"

#include "kelvo/identifiers.h"

namespace kelvo::sources {

// The names do not give the byte order: "ARGB" maps to B G R A. New rows belong before the zero
// row, where the search stops.
const FourccRow kFourccTable[] = {
    {MakeFourcc("UYVY"), pixel_format::kUyvy422, kFormatKindPlanar},
    {MakeFourcc("YUY2"), pixel_format::kYuyv422, kFormatKindPlanar},
    {MakeFourcc("yuv2"), pixel_format::kUyvy422, kFormatKindPlanar},
    {MakeFourcc("YV12"), pixel_format::kYuv420p, kFormatKindPlanar},
    {MakeFourcc("RGBA"), pixel_format::kArgb, kFormatKindBitmap},
    {MakeFourcc("ARGB"), pixel_format::kBgra, kFormatKindBitmap},
    {MakeFourcc("ABGR"), pixel_format::kRgba, kFormatKindBitmap},
    {MakeFourcc("RGB "), pixel_format::kBgr24, kFormatKindBitmap},
    {MakeFourcc("NV12"), pixel_format::kNv12, kFormatKindBitmap},
    {0, 0, 0},
};

namespace {

// Scans to the end instead of stopping at a match, so a later row with the same FOURCC would win.
// FOURCC 0 finds nothing.
const FourccRow* LastRowOf(uint32_t fourcc) noexcept {
  const FourccRow* found = nullptr;
  for (const FourccRow* row = kFourccTable; row->fourcc != 0; ++row) {
    if (row->fourcc == fourcc) found = row;
  }
  return found;
}

}  // namespace

int32_t PixelFormatOf(uint32_t fourcc) noexcept {
  const FourccRow* row = LastRowOf(fourcc);
  return row ? row->pixelFormat : pixel_format::kNone;
}

int32_t FormatKindOf(uint32_t fourcc) noexcept {
  const FourccRow* row = LastRowOf(fourcc);
  // An unknown FOURCC still gets a kind, so only PixelFormatOf reveals that it is unknown.
  return row ? row->kind : kFormatKindPlanar;
}

int32_t PackedBytesPerPixel(int32_t pixelFormat) noexcept {
  switch (pixelFormat) {
    case pixel_format::kYuyv422:
    case pixel_format::kUyvy422:
      return 2;
    case pixel_format::kBgr24:
      return 3;
    case pixel_format::kArgb:
    case pixel_format::kRgba:
    case pixel_format::kBgra:
      return 4;
    default:
      // BitmapFault relies on this 0 to refuse such formats in a bitmap frame.
      return 0;
  }
}

int32_t PlaneCountOf(int32_t pixelFormat) noexcept {
  if (pixelFormat == pixel_format::kYuv420p) return 3;
  if (pixelFormat == pixel_format::kNv12) return 2;
  return 1;
}

size_t PlaneRows(int32_t plane, int32_t rows) noexcept {
  // 1081 rows give 541 chroma rows.
  return static_cast<size_t>(plane == 0 ? rows : (rows + 1) / 2);
}

}  // namespace kelvo::sources

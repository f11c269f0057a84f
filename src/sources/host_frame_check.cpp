/*
 * Compares what a host frame declares with what the conversion will read, without touching a
 * pixel. The caller first runs the frame through WithBitmapImageSize, which settles the image
 * size, and then asks HostFrameFault, which picks the bitmap or planar test by the frame's kind.
 * Planar frames are judged by size, plane pointers and strides alone.
 */
#include "sources/host_frame_check.h"

#include <cstdint>
#include <cstdlib>

#include "kelvo/identifiers.h"
#include "sources/pixel_formats.h"

namespace kelvo::sources {

namespace {

// Uncompressed: BI_RGB and BI_BITFIELDS.
constexpr uint32_t kBitmapRgb = 0;
constexpr uint32_t kBitmapBitFields = 3;

const char* BitmapFault(const BitmapView& bitmap, int32_t pixelFormat) noexcept {
  const BitmapInfoHeader& header = bitmap.header;
  if (!bitmap.pixels) return "bitmap without pixels";
  if (header.width <= 0 || header.height == 0) return "bitmap of no size";
  const int32_t bytesPerPixel = PackedBytesPerPixel(pixelFormat);
  if (bytesPerPixel == 0) return "pixel format with several planes in a bitmap frame";
  if (header.bitCount != 8 * bytesPerPixel) return "bits per pixel do not match the pixel format";
  // The height may be negative, so its magnitude counts; it is widened first because the lowest
  // 32-bit value has no positive counterpart in 32 bits. 1920 x 1080 at 4 bytes needs 8294400.
  const int64_t needed = int64_t{header.width} * std::abs(int64_t{header.height}) * bytesPerPixel;
  if (int64_t{BitmapImageSize(header)} < needed) return "image size smaller than width x height x bytes per pixel";
  return nullptr;
}

const char* PlanarFault(const PlanarView& planar, int32_t pixelFormat) noexcept {
  if (planar.width <= 0 || planar.height <= 0) return "planar frame of no size";
  const int64_t chromaWidth = (int64_t{planar.width} + 1) / 2;
  // Holds for packed formats; those with several planes get 0 here and their real row sizes below.
  int64_t rowBytes[3] = {int64_t{planar.width} * PackedBytesPerPixel(pixelFormat), 0, 0};
  if (pixelFormat == pixel_format::kYuv420p) {
    rowBytes[0] = planar.width;
    rowBytes[1] = rowBytes[2] = chromaWidth;
  } else if (pixelFormat == pixel_format::kNv12) {
    rowBytes[0] = planar.width;
    // U and V alternate in one row: a width of 1921 has 961 chroma samples of each, so 1922 bytes.
    rowBytes[1] = 2 * chromaWidth;
  }
  for (int32_t p = 0; p < PlaneCountOf(pixelFormat); ++p) {
    if (!planar.planes[p]) return "plane missing in a planar frame";
    // CopyIntoSourceCopy casts strides to size_t, where a negative one would become a huge byte
    // count.
    if (planar.strides[p] < 0) return "negative stride on a planar frame";
    if (planar.strides[p] < rowBytes[p]) return "stride shorter than a row of the planar frame";
  }
  return nullptr;
}

}  // namespace

uint32_t BitmapImageSize(const BitmapInfoHeader& header) noexcept {
  if (header.sizeImage != 0) return header.sizeImage;
  if (header.compression != kBitmapRgb && header.compression != kBitmapBitFields) return 0;
  if (header.width <= 0 || header.bitCount == 0) return 0;
  // Rounds each row up to whole 32-bit units: 1366 pixels at 24 bits are 4098 bytes, stored as
  // 4100.
  const int64_t rowBytes = (int64_t{header.width} * header.bitCount + 31) / 32 * 4;
  const int64_t bytes = rowBytes * std::abs(int64_t{header.height});
  // A size beyond 32 bits becomes 0, which BitmapFault then refuses as too small.
  return bytes <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(bytes) : 0;
}

// The returned record shares the host's pixel pointers and owns nothing.
FrameRecord WithBitmapImageSize(const FrameRecord& frame) noexcept {
  FrameRecord sized = frame;
  if (sized.formatKind == kFormatKindBitmap) sized.bitmap.header.sizeImage = BitmapImageSize(frame.bitmap.header);
  return sized;
}

const char* HostFrameFault(const FrameRecord& frame, int32_t pixelFormat, bool bitmapOnly) noexcept {
  // bitmapOnly has no effect on bitmaps; the pixel format's byte count has to match their bits per
  // pixel.
  if (frame.formatKind == kFormatKindBitmap) return BitmapFault(frame.bitmap, pixelFormat);
  if (frame.formatKind != kFormatKindPlanar) return "unknown frame kind";
  if (bitmapOnly) return "planar frame where a 32-bit bitmap is expected";
  return PlanarFault(frame.planar, pixelFormat);
}

}  // namespace kelvo::sources

// The FOURCC table: which pixel format code of the codec library's scaler
// (libavutil's numbering) and which frame record kind each FOURCC of a
// capture stream stands for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::sources {

namespace pixel_format {
inline constexpr int32_t kNone = -1;
inline constexpr int32_t kYuv420p = 0;   // Y, U, V planes
inline constexpr int32_t kYuyv422 = 1;   // Y0 U Y1 V
inline constexpr int32_t kBgr24 = 3;     // B G R
inline constexpr int32_t kUyvy422 = 17;  // U Y0 V Y1
inline constexpr int32_t kNv12 = 25;     // Y plane, interleaved U/V plane
inline constexpr int32_t kArgb = 27;     // A R G B
inline constexpr int32_t kRgba = 28;     // R G B A
inline constexpr int32_t kBgra = 30;     // B G R A
}  // namespace pixel_format

struct FourccRow {
  uint32_t fourcc;
  int32_t pixelFormat;
  int32_t kind;  // frame record kind: 1 planar, 0 bitmap
};

// Ends with a row whose FOURCC is 0.
extern const FourccRow kFourccTable[];

// The code of the last row with the FOURCC; -1 when there is none.
int32_t PixelFormatOf(uint32_t fourcc) noexcept;
// The kind of the last row with the FOURCC; 1 when there is none.
int32_t FormatKindOf(uint32_t fourcc) noexcept;

// Bytes per pixel of the one plane of a packed format (4:2:2: 2); 0 for
// the formats with several planes and for unknown codes.
int32_t PackedBytesPerPixel(int32_t pixelFormat) noexcept;

// Planes a planar host frame of the format uses: Y, U and V for YUV 4:2:0,
// Y and the interleaved U/V plane for NV12, the one plane of packed formats.
int32_t PlaneCountOf(int32_t pixelFormat) noexcept;
// Rows of a plane of a picture of that many rows: the chroma planes of the
// 4:2:0 formats have half, rounded up.
size_t PlaneRows(int32_t plane, int32_t rows) noexcept;

}  // namespace kelvo::sources

// The codec library, libcodeckit: a scaler (create, convert-and-scale,
// free) of libswscale's form and a memory allocator. The engine links it at
// build time: by ordinal on Windows (8281, 8293, 8274), by these names on
// POSIX; the allocator by name on both.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Memory that the engine and the encoders exchange (frames the video filter
// owns). Aligned for SIMD access; ck_free(nullptr) does nothing.
void* ck_malloc(size_t size);
void ck_free(void* pointer);

// Pixel format codes of the scaler (libavutil's numbering as the engine
// uses it): 0 planar YUV 4:2:0 (Y, U, V planes), 1 packed Y0 U Y1 V,
// 3 packed B G R, 17 packed U Y0 V Y1, 25 Y plane plus interleaved U/V plane,
// 27 packed A R G B, 28 packed R G B A, 30 packed B G R A. YUV is
// limited-range BT.601. Flags: 2 asks for bilinear interpolation.
enum : int32_t { kCkScalerBilinear = 2 };

// Ordinal 8281: a context that converts and scales whole pictures of the
// source size and format to the destination size and format; null when the
// combination cannot be served (unknown code, size of 0 or less). The two
// filters and the parameters must be null (none are supported).
void* ck_scaler_create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat, int32_t dstWidth, int32_t dstHeight,
                       int32_t dstFormat, int32_t flags, void* srcFilter, void* dstFilter, const double* params);

// Ordinal 8293: converts rows srcSliceY .. srcSliceY + srcSliceHeight - 1 of
// the source (a negative stride walks upwards from the plane address) into
// the destination planes. Only whole pictures are served (slice 0, all
// rows). Planes and strides that a format does not use are ignored. Returns
// the number of destination rows written, or a negative value when the
// call is refused (null context, a plane the format needs is null, a slice
// other than the whole picture).
int32_t ck_scaler_scale(void* context, const uint8_t* const srcPlanes[], const int32_t srcStrides[], int32_t srcSliceY,
                        int32_t srcSliceHeight, uint8_t* const dstPlanes[], const int32_t dstStrides[]);

// Ordinal 8274: frees a context; null does nothing.
void ck_scaler_free(void* context);
}

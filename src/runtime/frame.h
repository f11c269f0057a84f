// Planar YUV 4:2:0 frames with a full-size alpha plane: making them and
// copying one picture into another. A frame made here is its record plus
// one pixel block holding the planes in the order Y, V, U, alpha, so that a
// routine given only the block's start finds a YV12 picture there.
#pragma once

#include <cstdint>
#include <memory>

#include "kelvo/records.h"

namespace kelvo::runtime {

inline constexpr int32_t kFrameLayoutCode = 2;
inline constexpr size_t kFrameSpareBytes = 512;

// Strides equal to the width (chroma: (width + 1) / 2). Null for a
// non-positive size or when memory runs out.
FrameRecord* CreateFrame(int32_t width, int32_t height) noexcept;
// Luma and alpha strides rounded up to a multiple of 16.
FrameRecord* CreateAlignedFrame(int32_t width, int32_t height) noexcept;
// Frees a frame made by CreateFrame or CreateAlignedFrame: block, then record.
void DestroyFrame(FrameRecord* frame) noexcept;

// Lays a frame out over a block of FrameBlockSize(lumaStride, height) bytes
// that the caller allocated: the planes in the order Y, V, U, alpha, filled
// with opaque black, and the record's fields. For frames whose block comes
// from another allocator than CreateFrame's.
void LayOutFrame(FrameRecord* frame, uint8_t* block, int32_t width, int32_t height, int32_t lumaStride) noexcept;

// Bytes of the pixel block of a frame of that stride and height.
size_t FrameBlockSize(int32_t lumaStride, int32_t height) noexcept;

// Copies the picture of src into dst (same size; src strides at least
// dst's). With copyTimes non-zero the three time fields come along.
void CopyFrame(FrameRecord* dst, const FrameRecord* src, int32_t copyTimes) noexcept;

struct FrameDeleter {
  void operator()(FrameRecord* frame) const noexcept { DestroyFrame(frame); }
};
using FramePtr = std::unique_ptr<FrameRecord, FrameDeleter>;

}  // namespace kelvo::runtime

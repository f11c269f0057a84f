// Copies of frame-sized blocks (planes, host pictures) in 64-byte vector
// moves. The C library's memcpy hands blocks of a few KiB up to about the
// level-2 cache size to the processor's string-move instruction, which some
// processors run up to ten times slower when the destination lies a little
// ahead of the source modulo the page size, as planes of separately
// allocated frames often do; a 518 400-byte chroma plane of a 1080p frame
// then took 180 us instead of 20 us.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::runtime {

// memcpy's contract: the blocks must not overlap.
void CopyBlock(uint8_t* dst, const uint8_t* src, size_t bytes) noexcept;

// rows rows of rowBytes bytes each, with their own strides.
void CopyRows(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, size_t rowBytes,
              size_t rows) noexcept;

}  // namespace kelvo::runtime

// The frames that a conversion makes for itself: target frames of the
// general path (CreateTargetFrame) and private copies of host frames. Each
// is a record plus one pixel storage block; ConversionFramePtr frees both
// (the block first) for these and, through DestroyFrame, for frames made by
// CreateFrame and CreateAlignedFrame (told apart by their layout code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kelvo/records.h"

namespace kelvo::sources {

void DestroyConversionFrame(FrameRecord* frame) noexcept;

struct ConversionFrameDeleter {
  void operator()(FrameRecord* frame) const noexcept { DestroyConversionFrame(frame); }
};
using ConversionFramePtr = std::unique_ptr<FrameRecord, ConversionFrameDeleter>;

// A zeroed record of the kind: kind 0 a bitmap (24 bits per pixel for code
// 2, else 32) with a pixel buffer of width x height x 8 bytes; kind 1 a
// planar frame with one block of that size, planes Y, U, V for code 0 and
// plane 0 alone otherwise, no alpha, times 0. Null when memory runs out or
// the size is not positive.
ConversionFramePtr CreateTargetFrame(int32_t kind, int32_t pixelFormat, int32_t width, int32_t height) noexcept;

// A private copy of a host frame, with the bytes its storage holds.
struct HostCopy {
  ConversionFramePtr frame;
  size_t capacity = 0;
};

// Kind 0: the host's bitmap header (height made positive) and a buffer of
// image size + width x 8 bytes. Kind 1: width, height and strides of the
// host frame and one block of at least stride 0 x height x 8 bytes holding
// the planes that the pixel format uses, one after the other. Empty when
// memory runs out.
HostCopy CreateHostCopy(const FrameRecord& host, int32_t pixelFormat, int32_t rows) noexcept;

// Bytes of the planes of a planar host frame of that many rows in the format.
size_t PlanarHostBytes(const PlanarView& host, int32_t pixelFormat, int32_t rows) noexcept;

}  // namespace kelvo::sources

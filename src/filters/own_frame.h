// The video filter's own frame: a planar frame record laid out as the
// frames of sources/frame.h, whose pixel block comes from the codec
// library's allocator (the encoders may hand it on inside that library).
#pragma once

#include <cstdint>
#include <memory>

#include "kelvo/records.h"

namespace kelvo::filters {

// Strides equal to the width, planes Y, V, U, alpha and 512 spare bytes in
// one block; black, opaque, times -1. Any size from 0 x 0 up; null for a
// negative side or when memory runs out.
FrameRecord* CreateOwnFrame(int32_t width, int32_t height) noexcept;
// Gives the block back to the codec library, then deletes the record.
void DestroyOwnFrame(FrameRecord* frame) noexcept;

struct OwnFrameDeleter {
  void operator()(FrameRecord* frame) const noexcept { DestroyOwnFrame(frame); }
};
using OwnFramePtr = std::unique_ptr<FrameRecord, OwnFrameDeleter>;

}  // namespace kelvo::filters

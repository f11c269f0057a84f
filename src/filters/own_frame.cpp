#include "filters/own_frame.h"

#include <new>

#include "adapters/codec_memory.h"
#include "runtime/frame.h"

namespace kelvo::filters {

FrameRecord* CreateOwnFrame(int32_t width, int32_t height) noexcept {
  if (width < 0 || height < 0) return nullptr;
  // The frame layout with a zero side included: planes of no bytes, then
  // the spare bytes, so that a 0 x 0 block still has a frame to hand on.
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
  const size_t blockSize = 2 * luma + 2 * chroma + runtime::kFrameSpareBytes;
  auto* block = static_cast<uint8_t*>(adapters::AllocateCodecMemory(blockSize));
  auto* frame = new (std::nothrow) FrameRecord{};
  if (!block || !frame) {
    adapters::FreeCodecMemory(block);
    delete frame;
    return nullptr;
  }
  runtime::LayOutFrame(frame, block, width, height, width);
  return frame;
}

void DestroyOwnFrame(FrameRecord* frame) noexcept {
  if (!frame) return;
  adapters::FreeCodecMemory(frame->planar.planes[0]);
  delete frame;
}

}  // namespace kelvo::filters

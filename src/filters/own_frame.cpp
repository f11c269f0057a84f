#include "filters/own_frame.h"

#include <new>

#include "codeckit.h"
#include "sources/frame.h"

namespace kelvo::filters {

FrameRecord* CreateOwnFrame(int32_t width, int32_t height) noexcept {
  const size_t blockSize = sources::FrameBlockSize(width, height);
  if (width <= 0 || height <= 0 || blockSize == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(ck_malloc(blockSize));
  auto* frame = new (std::nothrow) FrameRecord{};
  if (!block || !frame) {
    ck_free(block);
    delete frame;
    return nullptr;
  }
  sources::LayOutFrame(frame, block, width, height, width);
  return frame;
}

void DestroyOwnFrame(FrameRecord* frame) noexcept {
  if (!frame) return;
  ck_free(frame->planar.planes[0]);
  delete frame;
}

}  // namespace kelvo::filters

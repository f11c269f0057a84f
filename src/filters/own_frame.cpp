#include "filters/own_frame.h"

#include <cstring>
#include <new>

#include "codeckit.h"
#include "kelvo/identifiers.h"
#include "sources/frame.h"

namespace kelvo::filters {

namespace {

constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;
constexpr uint8_t kOpaque = 255;

}  // namespace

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
  const int32_t chromaStride = (width + 1) / 2;
  const size_t lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t chromaSize = static_cast<size_t>(chromaStride) * static_cast<size_t>((height + 1) / 2);
  uint8_t* y = block;
  uint8_t* v = y + lumaSize;
  uint8_t* u = v + chromaSize;
  uint8_t* alpha = u + chromaSize;
  std::memset(y, kBlackLuma, lumaSize);
  std::memset(v, kNeutralChroma, 2 * chromaSize);
  std::memset(alpha, kOpaque, lumaSize);

  frame->mediaType = kMediaTypeVideo;
  frame->formatKind = kFormatKindPlanar;
  PlanarView& planar = frame->planar;
  planar.layoutCode = sources::kFrameLayoutCode;
  planar.planes[0] = y;
  planar.planes[1] = u;
  planar.planes[2] = v;
  planar.planes[3] = alpha;
  planar.width = width;
  planar.height = height;
  planar.strides[0] = width;
  planar.strides[1] = chromaStride;
  planar.strides[2] = chromaStride;
  planar.strides[3] = width;
  frame->presentationTime = kTimeNotSet;
  frame->decodeTime = kTimeNotSet;
  return frame;
}

void DestroyOwnFrame(FrameRecord* frame) noexcept {
  if (!frame) return;
  ck_free(frame->planar.planes[0]);
  delete frame;
}

}  // namespace kelvo::filters

/*
 * Sizes, allocates, fills, copies and frees planar frames. Both creators go through MakeFrame,
 * which takes the byte count from FrameBlockSize and lets LayOutFrame place the planes. Those two
 * must compute plane sizes alike, or the last plane would run past the block. Plane 0 is the start
 * of the block, and DestroyFrame relies on that to free it.
 */
#include "runtime/frame.h"

#include <cstring>
#include <limits>
#include <new>

#include "kelvo/identifiers.h"
#include "runtime/block_copy.h"

namespace kelvo::runtime {

namespace {

constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;
constexpr uint8_t kOpaque = 255;

// Rounds up so that an odd last luma row still has chroma: 1080 rows give 540, 1081 give 541.
size_t ChromaRows(int32_t height) { return static_cast<size_t>(height + 1) / 2; }

int32_t ChromaStride(int32_t lumaStride) { return (lumaStride + 1) / 2; }

FrameRecord* MakeFrame(int32_t width, int32_t height, int32_t lumaStride) noexcept {
  if (width <= 0 || height <= 0 || lumaStride < width) return nullptr;
  const size_t blockSize = FrameBlockSize(lumaStride, height);
  if (blockSize == 0) return nullptr;
  auto* block = new (std::nothrow) uint8_t[blockSize];
  auto* frame = new (std::nothrow) FrameRecord{};
  // Either allocation can fail alone; deleting the null one does nothing, so one branch covers
  // both cases.
  if (!block || !frame) {
    delete[] block;
    delete frame;
    return nullptr;
  }
  LayOutFrame(frame, block, width, height, lumaStride);
  return frame;
}

void CopyPlane(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, size_t rows) noexcept {
  CopyRows(dst, dstStride, src, srcStride, static_cast<size_t>(dstStride), rows);
}

}  // namespace

// For 1920x1080 with stride 1920, luma takes 2073600 bytes and each chroma plane 960 * 540 =
// 518400, so V starts at 2073600, U at 2592000 and alpha at 3110400.
void LayOutFrame(FrameRecord* frame, uint8_t* block, int32_t width, int32_t height, int32_t lumaStride) noexcept {
  const int32_t chromaStride = ChromaStride(lumaStride);
  const size_t lumaSize = static_cast<size_t>(lumaStride) * static_cast<size_t>(height);
  const size_t chromaSize = static_cast<size_t>(chromaStride) * ChromaRows(height);
  uint8_t* y = block;
  uint8_t* v = y + lumaSize;
  uint8_t* u = v + chromaSize;
  uint8_t* alpha = u + chromaSize;
  std::memset(y, kBlackLuma, lumaSize);
  // V and U are adjacent, so one fill covers both.
  std::memset(v, kNeutralChroma, 2 * chromaSize);
  std::memset(alpha, kOpaque, lumaSize);

  *frame = FrameRecord{};
  frame->mediaType = kMediaTypeVideo;
  frame->formatKind = kFormatKindPlanar;
  PlanarView& planar = frame->planar;
  planar.layoutCode = kFrameLayoutCode;
  planar.planes[0] = y;
  // The plane index order is Y, U, V, alpha, although V comes before U in memory.
  planar.planes[1] = u;
  planar.planes[2] = v;
  planar.planes[3] = alpha;
  planar.width = width;
  planar.height = height;
  planar.strides[0] = lumaStride;
  planar.strides[1] = chromaStride;
  planar.strides[2] = chromaStride;
  planar.strides[3] = lumaStride;
  frame->presentationTime = kTimeNotSet;
  frame->decodeTime = kTimeNotSet;
  frame->duration = 0;
}

size_t FrameBlockSize(int32_t lumaStride, int32_t height) noexcept {
  if (lumaStride <= 0 || height <= 0) return 0;
  // Widened before multiplying, so the product is not computed in 32 bits.
  const size_t lumaSize = static_cast<size_t>(lumaStride) * static_cast<size_t>(height);
  const size_t chromaSize = static_cast<size_t>(ChromaStride(lumaStride)) * ChromaRows(height);
  return 2 * lumaSize + 2 * chromaSize + kFrameSpareBytes;
}

FrameRecord* CreateFrame(int32_t width, int32_t height) noexcept { return MakeFrame(width, height, width); }

FrameRecord* CreateAlignedFrame(int32_t width, int32_t height) noexcept {
  // Keeps width + 15 within int32_t; the mask below then rounds up, 1366 to 1376, and leaves 1920
  // as it is.
  if (width <= 0 || width > std::numeric_limits<int32_t>::max() - 15) return nullptr;
  return MakeFrame(width, height, (width + 15) & ~15);
}

void DestroyFrame(FrameRecord* frame) noexcept {
  if (!frame) return;
  delete[] frame->planar.planes[0];
  delete frame;
}

void CopyFrame(FrameRecord* dst, const FrameRecord* src, int32_t copyTimes) noexcept {
  if (!dst || !src) return;
  if (copyTimes != 0) {
    dst->presentationTime = src->presentationTime;
    dst->decodeTime = src->decodeTime;
    dst->duration = src->duration;
  }
  PlanarView& to = dst->planar;
  const PlanarView& from = src->planar;
  const auto lumaRows = static_cast<size_t>(to.height);
  // If either frame lacks alpha, the destination's alpha plane, if it has one, keeps its old
  // content.
  const bool bothHaveAlpha = to.planes[3] && from.planes[3];
  // Rows of the destination's stride; whole planes when the strides agree,
  // which is the usual case.
  CopyPlane(to.planes[0], to.strides[0], from.planes[0], from.strides[0], lumaRows);
  if (bothHaveAlpha) CopyPlane(to.planes[3], to.strides[3], from.planes[3], from.strides[3], lumaRows);
  const size_t chromaRows = ChromaRows(to.height);
  CopyPlane(to.planes[1], to.strides[1], from.planes[1], from.strides[1], chromaRows);
  CopyPlane(to.planes[2], to.strides[2], from.planes[2], from.strides[2], chromaRows);
}

}  // namespace kelvo::runtime

/*
 * Copies a planar picture row by row into a frame's own buffers, since source and target may pad
 * their rows differently. Luma is handled alike for both accepted layouts; chroma stays in two
 * planes for YUV420P and is woven into one for NV12.
 */
#include "copy_into_frame.h"

#include <cstring>

namespace kelvo::encoders {
namespace {

void CopyPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int rowBytes, int rows) noexcept {
  for (int y = 0; y < rows; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(rowBytes));
}

// NV12 keeps chroma in one plane as U V pairs, U first, so a target row takes 2 * chromaWidth
// bytes.
void InterleaveChroma(const PlanarView& p, uint8_t* dst, int dstStride, int chromaWidth, int chromaHeight) noexcept {
  for (int y = 0; y < chromaHeight; ++y) {
    const uint8_t* u = p.planes[1] + y * p.strides[1];
    const uint8_t* v = p.planes[2] + y * p.strides[2];
    uint8_t* row = dst + y * dstStride;
    for (int x = 0; x < chromaWidth; ++x) {
      row[2 * x] = u[x];
      row[2 * x + 1] = v[x];
    }
  }
}

}  // namespace

bool CopyIntoFrame(const FrameRecord& source, AVFrame& target) noexcept {
  const PlanarView& p = source.planar;
  // Rounded up so that an odd last column or row keeps its chroma: 5 x 3 gives 3 x 2.
  const int chromaWidth = (p.width + 1) / 2;
  const int chromaHeight = (p.height + 1) / 2;
  if (target.format == AV_PIX_FMT_YUV420P) {
    CopyPlane(p.planes[0], p.strides[0], target.data[0], target.linesize[0], p.width, p.height);
    CopyPlane(p.planes[1], p.strides[1], target.data[1], target.linesize[1], chromaWidth, chromaHeight);
    CopyPlane(p.planes[2], p.strides[2], target.data[2], target.linesize[2], chromaWidth, chromaHeight);
    return true;
  }
  if (target.format == AV_PIX_FMT_NV12) {
    CopyPlane(p.planes[0], p.strides[0], target.data[0], target.linesize[0], p.width, p.height);
    InterleaveChroma(p, target.data[1], target.linesize[1], chromaWidth, chromaHeight);
    return true;
  }
  // Reached before any byte of target is written.
  return false;
}

}  // namespace kelvo::encoders

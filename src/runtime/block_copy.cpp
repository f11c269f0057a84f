#include "runtime/block_copy.h"

#include <cstring>

namespace kelvo::runtime {

namespace {
// A fixed-size memcpy the compiler turns into vector loads and stores.
constexpr size_t kChunk = 64;
}  // namespace

// Built with loop-pattern recognition off, so the loop stays a loop and is
// not turned back into one memcpy call.
void CopyBlock(uint8_t* dst, const uint8_t* src, size_t bytes) noexcept {
  size_t done = 0;
  for (; done + kChunk <= bytes; done += kChunk) std::memcpy(dst + done, src + done, kChunk);
  if (done < bytes) std::memcpy(dst + done, src + done, bytes - done);
}

void CopyRows(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, size_t rowBytes,
              size_t rows) noexcept {
  if (rows == 0 || rowBytes == 0) return;
  if (dstStride == srcStride && static_cast<size_t>(dstStride) == rowBytes) {
    CopyBlock(dst, src, rowBytes * rows);
    return;
  }
  for (size_t row = 0; row < rows; ++row) {
    CopyBlock(dst, src, rowBytes);
    dst += dstStride;
    src += srcStride;
  }
}

}  // namespace kelvo::runtime

/*
 * Allocates and frees the picture records that a conversion works on, each owning a single pixel
 * block. Both creation functions start from a zeroed record, size the block from the dimensions
 * and lay the planes out inside it by stride and row count. They reserve and describe storage but
 * write no pixels. On failure the caller gets a null pointer or an empty HostCopy, and what was
 * allocated by then is freed on return.
 */
#include "sources/conversion_frames.h"

#include <cstdlib>
#include <new>

#include "kelvo/identifiers.h"
#include "runtime/frame.h"
#include "sources/pixel_formats.h"

namespace kelvo::sources {

namespace {

uint8_t* NewBlock(size_t bytes) noexcept { return bytes == 0 ? nullptr : new (std::nothrow) uint8_t[bytes]; }

// The braces zero the record, so its pixel pointers are null until a block is stored. If the block
// allocation then fails, the deleter runs delete[] on null and frees just the record.
ConversionFramePtr NewRecord(int32_t kind) noexcept {
  ConversionFramePtr frame(new (std::nothrow) FrameRecord{});
  if (frame) {
    frame->mediaType = kMediaTypeVideo;
    frame->formatKind = kind;
  }
  return frame;
}

}  // namespace

void DestroyConversionFrame(FrameRecord* frame) noexcept {
  if (!frame) return;
  if (frame->formatKind == kFormatKindPlanar && frame->planar.layoutCode == runtime::kFrameLayoutCode) {
    runtime::DestroyFrame(frame);  // made by CreateFrame or CreateAlignedFrame
    return;
  }
  // Only plane 0 is freed, because the other planes of a planar frame point into the same block.
  delete[](frame->formatKind == kFormatKindBitmap ? frame->bitmap.pixels : frame->planar.planes[0]);
  delete frame;
}

ConversionFramePtr CreateTargetFrame(int32_t kind, int32_t pixelFormat, int32_t width, int32_t height) noexcept {
  const int32_t rows = std::abs(height);
  if (width <= 0 || rows == 0) return nullptr;
  const size_t blockSize = static_cast<size_t>(width) * static_cast<size_t>(rows) * 8;
  ConversionFramePtr frame = NewRecord(kind);
  if (!frame) return nullptr;
  uint8_t* block = NewBlock(blockSize);
  if (!block) return nullptr;
  if (kind == kFormatKindBitmap) {
    BitmapInfoHeader& header = frame->bitmap.header;
    header.size = sizeof(BitmapInfoHeader);
    header.width = width;
    header.height = rows;
    header.bitCount = pixelFormat == 2 ? 24 : 32;
    // Rows are packed without padding: 24 bits, width 5 and 2 rows give 24 x 5 x 2 / 8 = 30 bytes.
    header.sizeImage = static_cast<uint32_t>(static_cast<size_t>(header.bitCount) * static_cast<size_t>(width) *
                                             static_cast<size_t>(rows) / 8);
    frame->bitmap.pixels = block;
    return frame;
  }
  PlanarView& planar = frame->planar;
  planar.width = width;
  planar.height = rows;
  planar.strides[0] = width;
  planar.planes[0] = block;
  if (pixelFormat == pixel_format::kYuv420p) {
    // Chroma strides round up so that an odd last column keeps a sample: width 5 gives 3.
    planar.strides[1] = planar.strides[2] = (width + 1) / 2;
    planar.planes[1] = block + static_cast<size_t>(rows) * static_cast<size_t>(width);
    planar.planes[2] = planar.planes[1] + PlaneRows(1, rows) * static_cast<size_t>(planar.strides[1]);
  }
  return frame;
}

size_t PlanarHostBytes(const PlanarView& host, int32_t pixelFormat, int32_t rows) noexcept {
  size_t bytes = 0;
  for (int32_t p = 0; p < PlaneCountOf(pixelFormat); ++p) {
    bytes += PlaneRows(p, rows) * static_cast<size_t>(host.strides[p]);
  }
  return bytes;
}

HostCopy CreateHostCopy(const FrameRecord& host, int32_t pixelFormat, int32_t rows) noexcept {
  HostCopy copy;
  ConversionFramePtr frame = NewRecord(host.formatKind);
  if (!frame) return copy;
  if (host.formatKind == kFormatKindBitmap) {
    const BitmapInfoHeader& header = host.bitmap.header;
    const size_t capacity = static_cast<size_t>(header.sizeImage) + static_cast<size_t>(header.width) * 8;
    frame->bitmap.header = header;
    frame->bitmap.header.height = std::abs(header.height);
    frame->bitmap.pixels = NewBlock(capacity);
    if (!frame->bitmap.pixels) return copy;
    copy.capacity = capacity;
    copy.frame = std::move(frame);
    return copy;
  }
  const PlanarView& from = host.planar;
  PlanarView& to = frame->planar;
  const size_t planeZero = static_cast<size_t>(from.strides[0]) * static_cast<size_t>(rows);
  const size_t needed = PlanarHostBytes(from, pixelFormat, rows);
  // The larger of the two sizes wins. With stride 100 and 10 rows, plane 0 takes 1000 bytes and
  // the block at least 8000.
  const size_t capacity = needed > planeZero * 8 ? needed : planeZero * 8;
  // The fields are taken over one by one and layoutCode stays zero. Copying a host's
  // kFrameLayoutCode would send this block to DestroyFrame instead of delete[].
  to.width = from.width;
  to.height = from.height;
  to.planes[0] = NewBlock(capacity);
  if (!to.planes[0]) return copy;
  // The planes one after the other, with the host's strides.
  to.strides[0] = from.strides[0];
  for (int32_t p = 1; p < PlaneCountOf(pixelFormat); ++p) {
    to.planes[p] = to.planes[p - 1] + PlaneRows(p - 1, rows) * static_cast<size_t>(from.strides[p - 1]);
    to.strides[p] = from.strides[p];
  }
  copy.capacity = capacity;
  copy.frame = std::move(frame);
  return copy;
}

}  // namespace kelvo::sources

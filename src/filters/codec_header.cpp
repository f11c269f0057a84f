/*
 * Makes and frees the record of header data that an encoder offers for its stream.
 * BuildCodecHeader asks for a pair of blobs first, and for a single one only when the encoder has
 * no pair function. The helpers copy the data, so the record does not depend on the encoder's
 * buffers. The kind field ties making and freeing together: FreeCodecHeader goes by it alone when
 * it decides which blobs to delete.
 */
#include "filters/codec_header.h"

#include <cstring>
#include <new>

#include "adapters/encoder_plugin.h"
#include "kelvo/identifiers.h"

namespace kelvo::filters {

namespace {

uint8_t* CopyBlob(const uint8_t* data, int32_t length) noexcept {
  auto* copy = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
  if (copy && length > 0) std::memcpy(copy, data, static_cast<size_t>(length));
  return copy;
}

void FillFromPair(CodecHeader& header, const EncoderInfo& info, void* handle) noexcept {
  uint8_t* data1 = nullptr;
  uint8_t* data2 = nullptr;
  int32_t length1 = 0;
  int32_t length2 = 0;
  adapters::GetHeaderPair(info, handle, &data1, &length1, &data2, &length2);
  if (!data1 || !data2 || length1 <= 0 || length2 <= 0) return;
  header.blob1 = CopyBlob(data1, length1);
  header.blob2 = CopyBlob(data2, length2);
  // Both or neither: one failed copy frees the other, and kind is set only once both copies exist.
  if (!header.blob1 || !header.blob2) {
    delete[] header.blob1;
    delete[] header.blob2;
    header.blob1 = header.blob2 = nullptr;
    return;
  }
  header.kind = kCodecHeaderPair;
  header.blob1Length = length1;
  header.blob2Length = length2;
}

void FillFromSingle(CodecHeader& header, const EncoderInfo& info, void* handle) noexcept {
  uint8_t* data = nullptr;
  int32_t length = 0;
  adapters::GetHeader(info, handle, &data, &length);
  // A negative length cannot be copied; it counts as no header data.
  if (!data || length < 0) return;
  header.blob1 = CopyBlob(data, length);
  // A length of 0 with a non-null pointer still counts as a header, with an empty copy.
  if (!header.blob1) return;
  header.kind = kCodecHeaderSingle;
  header.blob1Length = length;
}

}  // namespace

void FreeCodecHeader(CodecHeader* header) noexcept {
  if (!header) return;
  if (header->kind == kCodecHeaderPair) {
    delete[] header->blob1;
    delete[] header->blob2;
  } else if (header->kind == kCodecHeaderSingle) {
    delete[] header->blob1;
  }
  delete header;
}

// Gives null only when the record cannot be allocated; without an encoder or header data it
// carries just the stream id.
CodecHeaderPtr BuildCodecHeader(int32_t streamId, const EncoderInfo* info, void* handle) noexcept {
  CodecHeaderPtr header(new (std::nothrow) CodecHeader{});
  if (!header) return header;
  header->streamId = streamId;
  if (!info || !handle) return header;
  if (adapters::HasHeaderPair(*info)) {
    FillFromPair(*header, *info, handle);
  } else if (adapters::HasHeader(*info)) {
    FillFromSingle(*header, *info, handle);
  }
  return header;
}

bool IsCodecHeaderComplete(const CodecHeader* header) noexcept {
  return header && header->blob1 && header->blob2 && header->blob1Length > 0 && header->blob2Length > 0;
}

}  // namespace kelvo::filters

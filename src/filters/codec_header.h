// The codec header record that a filter builds from its encoder and hands
// to the muxer: kind 1 (two blobs from GetHeaderPair), kind 2 (one blob
// from GetHeader) or kind 0 (no header data). The record and its blobs are
// the filter's own copies.
#pragma once

#include <cstdint>
#include <memory>

#include "kelvo/encoder_plugin.h"
#include "kelvo/records.h"

namespace kelvo::filters {

// Frees the blobs (both for kind 1, blob 1 for kind 2), then the record.
void FreeCodecHeader(CodecHeader* header) noexcept;

struct CodecHeaderDeleter {
  void operator()(CodecHeader* header) const noexcept { FreeCodecHeader(header); }
};
using CodecHeaderPtr = std::unique_ptr<CodecHeader, CodecHeaderDeleter>;

// A new zero-filled record carrying the stream id, filled from the encoder
// when there is one: GetHeaderPair when the encoder has it (both blobs
// present, else kind 0), otherwise GetHeader. Null only when memory runs out.
CodecHeaderPtr BuildCodecHeader(int32_t streamId, const EncoderInfo* info, void* handle) noexcept;

// Both blobs present with positive lengths.
bool IsCodecHeaderComplete(const CodecHeader* header) noexcept;

}  // namespace kelvo::filters

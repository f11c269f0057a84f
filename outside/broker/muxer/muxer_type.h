// Muxer types and what each one writes.
//
// 1 Matroska: H.264 (avcC), AAC and PCM (s16le); clusters end at least every
//   250 ms (and at 2 MiB), so a recording cut by a crash keeps all but its
//   last second. Each stream's id is the stream tag STREAM_ID.
// 2 MP4, written as fragmented MP4 (a sample-less moov written with the
//   first fragment, so that it holds each track's start offset; a fragment
//   at least every 250 ms and at every video keyframe; base offsets from
//   moof), so a cut recording stays readable; Close appends the fragment
//   index (mfra), so that players see the duration and seek. H.264 (avcC)
//   and AAC; with a PCM stream the same layout is written with the
//   QuickTime brand, the one of this file family in which libavformat
//   writes PCM. Each stream's id is its handler name "STREAM_ID=<id>".
// 3 MPEG-TS: H.264 (Annex B, parameter sets repeated at keyframes) and AAC
//   (ADTS); times carry the usual 1.4 s decoder-delay offset. MPEG-TS has
//   no mapping for plain PCM, so BeginWrite refuses a PCM stream.
// Any other value makes CreateMuxer fail.
//
// Data streams (stream type 0: "mice", "keyb", "mark") go to the sidecar
// "<output path>.data.jsonl", one JSON object per sample and line; see
// data_sample_json.h for its fields.
//
// The container is written to "<output path>.part" and renamed to the
// output path as soon as its header is written; a BeginWrite that fails
// leaves neither file behind.
#pragma once

#include <cstdint>
#include <optional>

namespace broker::mux {

enum class MuxerType : int32_t {
  kMatroska = 1,
  kFragmentedMp4 = 2,
  kMpegTs = 3,
};

std::optional<MuxerType> MuxerTypeFromValue(int32_t value) noexcept;
const char* MuxerTypeName(MuxerType type) noexcept;

// How H.264 packets and parameter sets are framed in the container.
enum class H264Framing {
  kLengthPrefixed,  // avcC extradata, 4-byte NAL lengths (Matroska, MP4)
  kAnnexB,          // start codes (MPEG-TS)
};

H264Framing FramingOf(MuxerType type) noexcept;

}  // namespace broker::mux

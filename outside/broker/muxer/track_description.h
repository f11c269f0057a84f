// What a settings head says about one muxer stream: its kind of media and
// the parameters the container needs.
//
// Video (stream type 2) is H.264 for the software code 'C264', the
// hardware codes 'N264', 'I264', 'E264', 'CAMF', 'IXBX', 'AAVC', the
// selection codes that may stay in a head ('VT64', 'VTHW', 'CVTB'), 'UREG'
// pass-through and 'H264'; it is HEVC for the software code 'C265' and
// AV1 for 'CAV1' (Matroska and MP4 only). Audio (stream type 3) is 'AAC ' or 'PCM '
// (signed 16-bit little-endian, interleaved); the head's width is the
// sample rate in Hz and its height the channel count. Stream type 0 is
// data, whatever its FOURCC. Anything else is unusable: the stream exists
// but its samples are dropped.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo/records.h"

namespace broker::mux {

enum class TrackKind { kUnusable, kH264Video, kHevcVideo, kAv1Video, kAacAudio, kPcmAudio, kData };

struct TrackDescription {
  TrackKind kind = TrackKind::kUnusable;
  int32_t streamType = 0;
  uint32_t fourcc = 0;
  int32_t width = 0;   // video; audio: sample rate
  int32_t height = 0;  // video; audio: channel count
  double frameRate = 0.0;
  std::string problem;  // why the stream is unusable
};

// A null head gives an unusable stream.
TrackDescription DescribeTrack(const kelvo::SettingsHead* head);

bool IsH264Code(uint32_t fourcc) noexcept;
bool IsVideo(TrackKind kind) noexcept;
bool IsAudio(TrackKind kind) noexcept;
bool IsMedia(TrackKind kind) noexcept;  // video or audio
const char* TrackKindName(TrackKind kind) noexcept;

inline constexpr int32_t kMaxAudioChannels = 8;

}  // namespace broker::mux

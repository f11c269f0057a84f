// Real media for the muxer tests: H.264 from libx264, AAC from libavcodec's
// encoder, and plain PCM.
#pragma once

#include <cstdint>
#include <vector>

namespace muxer_test {

using Bytes = std::vector<uint8_t>;

struct H264Stream {
  int width = 0;
  int height = 0;
  int frameRate = 30;
  Bytes sps;  // with its start code (global-header streams only)
  Bytes pps;
  std::vector<Bytes> packets;  // Annex B, one per frame, in order
  std::vector<bool> keyframes;
};

// inBandHeaders: SPS and PPS in front of every IDR packet instead of apart.
// The preset decides the profile: "ultrafast" gives Constrained Baseline,
// "veryfast" High.
// frameRate: what the stream's timing information says.
H264Stream EncodeH264(int width, int height, int frames, int gop, bool inBandHeaders, const char* preset = "ultrafast",
                      int frameRate = 30);

struct AacStream {
  int sampleRate = 0;
  int channels = 0;
  int frameSamples = 1024;
  Bytes config;  // AudioSpecificConfig
  std::vector<Bytes> packets;
};

AacStream EncodeAac(int sampleRate, int channels, int packets);

// Interleaved s16le samples of a tone.
Bytes PcmBlock(int samples, int channels, int startSample);

// 100-ns time of frame or sample number n at a rate.
inline int64_t TimeOf(int64_t n, int64_t rate) { return n * 10000000 / rate; }

}  // namespace muxer_test

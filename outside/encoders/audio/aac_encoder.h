// 'AAC ': AAC-LC through libavcodec. Takes signed 16-bit interleaved PCM
// in any amount per call, encodes it in frames of 1024 samples per channel
// and hands out one raw AAC packet per call.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "audio_settings.h"
#include "av_handles.h"
#include "kelvo/records.h"

namespace kelvo::encoders {

class AacEncoder {
 public:
  // Null, with a log line, for an unusable rate or channel count.
  static std::unique_ptr<AacEncoder> Create(const EncoderParams& params) noexcept;
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;
  ~AacEncoder();

  // Input null ends the stream: what is buffered is encoded and the
  // held-back packets come out, one per call. *extra: the samples per
  // channel of input audio that the packet carries. The encoder's leading
  // priming packet carries none; so the extra values of a stream add up to
  // its input samples. The packet's times are those of its first sample in
  // 100-ns units (the priming packet lies before the first input sample).
  void Encode(const SampleRecord* input, SampleRecord** output, int64_t* extra) noexcept;

  // The AudioSpecificConfig.
  void GetHeader(uint8_t** data, int32_t* length) noexcept;

 private:
  struct ReadyPacket {
    PacketPtr packet;
    int64_t inputSamples;
  };

  explicit AacEncoder(const AudioSettings& settings) noexcept;
  // Empty on success, else why the encoder cannot be used. Building the
  // text may throw std::bad_alloc, which Create reports as out of memory.
  std::string Open();
  void Append(const SampleRecord& input) noexcept;
  bool SendFrame(int samples) noexcept;
  void Flush() noexcept;
  void ReceiveAll() noexcept;
  void HandOut(SampleRecord** output, int64_t* extra) noexcept;
  int64_t ToSampleTime(int64_t time100ns) const noexcept;
  int64_t To100ns(int64_t samples) const noexcept;

  AudioSettings settings_;
  CodecContextPtr context_;
  FramePtr frame_;              // the frame being filled, planar float
  int filled_ = 0;              // samples per channel in frame_
  int64_t frameStart_ = 0;      // time of frame_'s first sample, in samples
  int64_t nextInputStart_ = 0;  // where an input without a time stamp continues
  int64_t position_ = 0;        // stream position of the next packet; negative while priming
  std::deque<ReadyPacket> ready_;
  PacketPtr current_;  // the packet handed out last
  SampleRecord packet_{};
  bool flushed_ = false;
};

}  // namespace kelvo::encoders

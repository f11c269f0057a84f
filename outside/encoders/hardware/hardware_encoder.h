// A hardware H.264 encoder through libavcodec: one handle per encoder
// opened on a device, one Annex B packet per call in input order.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "av_handles.h"
#include "hardware_candidates.h"
#include "kelvo/records.h"
#include "video_settings.h"

namespace kelvo::encoders {

class HardwareEncoder {
 public:
  // Tries the candidates of the code in order. Null, with a log line per
  // candidate and one naming the code, when none opens on this machine.
  static std::unique_ptr<HardwareEncoder> Create(uint32_t fourcc, const EncoderParams& params) noexcept;
  HardwareEncoder(const HardwareEncoder&) = delete;
  HardwareEncoder& operator=(const HardwareEncoder&) = delete;
  ~HardwareEncoder();

  // A picture in, at most one packet out; null input ends the stream and
  // brings out one held-back packet per call.
  void Encode(const SampleRecord* input, SampleRecord** output) noexcept;
  // False while the encoder has given neither SPS nor PPS.
  bool GetHeaderPair(uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) noexcept;

 private:
  HardwareEncoder(const VideoSettings& settings, const HardwareCandidate& candidate) noexcept;
  // Empty on success, else why the candidate cannot be used. Building the
  // text may throw std::bad_alloc, which Create reports as out of memory.
  std::string Open();
  std::string AttachDevice();
  void TakeParameterSets(const uint8_t* data, int size) noexcept;
  bool Send(const FrameRecord& frame) noexcept;
  void ReceiveAll() noexcept;
  void HandOut(SampleRecord** output) noexcept;

  VideoSettings settings_;
  HardwareCandidate candidate_;
  CodecContextPtr context_;
  BufferPtr device_;
  FramePtr staging_;  // system-memory frame of the candidate's input format
  std::deque<PacketPtr> ready_;
  PacketPtr current_;  // the packet handed out last
  SampleRecord packet_{};
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
  int64_t nextPts_ = 0;
  bool flushed_ = false;
};

}  // namespace kelvo::encoders

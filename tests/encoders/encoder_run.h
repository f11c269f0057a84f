// Driving one encoder through its encoder-info record as the filters do,
// keeping a copy of every packet that comes out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvo/encoder_plugin.h"

namespace kelvo::test {

struct Packet {
  std::vector<uint8_t> bytes;
  int64_t extra = 0;
  int64_t presentationTime = 0;
  int32_t duration = 0;
};

// Creates on construction, destroys once on destruction (when non-null).
class EncoderHandle {
 public:
  EncoderHandle(const EncoderInfo& info, uint32_t fourcc, const EncoderParams& params);
  ~EncoderHandle();
  EncoderHandle(const EncoderHandle&) = delete;
  EncoderHandle& operator=(const EncoderHandle&) = delete;

  void* get() const { return handle_; }
  // One EncodeSample call; the packet, copied, if one came out.
  std::optional<Packet> Encode(SampleRecord* input);
  // Calls with drainInput until no packet comes back (at most limit calls).
  std::vector<Packet> Drain(SampleRecord* drainInput, int limit = 500);

 private:
  const EncoderInfo& info_;
  void* handle_ = nullptr;
};

EncoderParams VideoParams(int32_t width, int32_t height, double frameRate, int32_t bitRate = 0,
                          int32_t bitRateFlag = 0);
EncoderParams AudioParams(int32_t sampleRate, int32_t channels);

// The parameter sets of a pair header, concatenated, as decoder extradata.
std::vector<uint8_t> HeaderPairBytes(const EncoderInfo& info, void* handle);

// nal_unit_type of every NAL unit of an Annex B packet.
std::vector<int> NalTypes(std::span<const uint8_t> packet);

}  // namespace kelvo::test

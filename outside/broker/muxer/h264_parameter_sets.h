// The sequence and picture parameter sets of one H.264 stream, gathered
// from codec headers or from packets, and the two forms in which containers
// take them: an avcC record or Annex B units.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annex_b.h"
#include "h264_sps.h"

namespace broker::mux {

class H264ParameterSets {
 public:
  // Keeps every SPS and PPS among the units that is not already kept.
  void Collect(const std::vector<NalUnit>& units);

  // At least one PPS and an SPS that parses.
  bool Complete() const noexcept { return sps_info_.has_value() && !pps_.empty(); }
  const std::optional<SpsInfo>& Sps() const noexcept { return sps_info_; }

  // AVCDecoderConfigurationRecord with 4-byte lengths; empty unless Complete.
  std::vector<uint8_t> AvcConfiguration() const;
  // Every SPS, then every PPS, each behind 00 00 00 01.
  std::vector<uint8_t> AnnexB() const;

  bool operator==(const H264ParameterSets& other) const noexcept { return sps_ == other.sps_ && pps_ == other.pps_; }

 private:
  static void Keep(std::vector<std::vector<uint8_t>>& list, NalUnit unit);

  std::vector<std::vector<uint8_t>> sps_;
  std::vector<std::vector<uint8_t>> pps_;
  std::optional<SpsInfo> sps_info_;
};

}  // namespace broker::mux

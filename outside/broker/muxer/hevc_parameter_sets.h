// The parameter sets of one HEVC stream (VPS, SPS, PPS, and the encoder's
// prefix SEI messages that come with them in its codec headers), kept as
// Annex B: libavformat makes the hvcC record of Matroska and MP4 from that
// form itself, and MPEG-TS carries it in front of every key frame.
#pragma once

#include <cstdint>
#include <vector>

#include "annex_b.h"

namespace broker::mux {

inline constexpr int kHevcNalVps = 32;
inline constexpr int kHevcNalSps = 33;
inline constexpr int kHevcNalPps = 34;
inline constexpr int kHevcNalPrefixSei = 39;

// nal_unit_type of an HEVC unit, or -1 for one too short for its header.
int HevcNalType(NalUnit unit) noexcept;
// A packet is a key frame when it carries an IRAP picture (BLA, IDR, CRA).
bool HasHevcRandomAccessPicture(const std::vector<NalUnit>& units) noexcept;

class HevcParameterSets {
 public:
  // Keeps every VPS, SPS, PPS and prefix SEI among the units that is not
  // already kept.
  void Collect(const std::vector<NalUnit>& units);

  bool Complete() const noexcept { return has_vps_ && has_sps_ && has_pps_; }
  // Every unit kept, in the order VPS, SPS, PPS, SEI, behind 00 00 00 01.
  std::vector<uint8_t> AnnexB() const;

  bool operator==(const HevcParameterSets& other) const noexcept { return units_ == other.units_; }

 private:
  std::vector<std::vector<uint8_t>> units_;
  bool has_vps_ = false;
  bool has_sps_ = false;
  bool has_pps_ = false;
};

}  // namespace broker::mux

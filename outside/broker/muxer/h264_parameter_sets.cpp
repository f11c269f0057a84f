/*
 * Gathers distinct parameter sets in order of arrival and serializes them on request. Collect may
 * be called repeatedly; the first SPS that parses supplies the profile, level and chroma fields of
 * the avcC record, while the kept units are copied byte for byte.
 */
#include "h264_parameter_sets.h"

#include <algorithm>

namespace broker::mux {

namespace {

// avcC counts SPS in 5 bits and PPS in 8; nobody needs more than a few.
constexpr size_t kMaxKeptSets = 31;

// Big-endian, as avcC wants it: 0x0123 becomes 01 23.
void AppendLength16(std::vector<uint8_t>& out, size_t length) {
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
}

}  // namespace

void H264ParameterSets::Keep(std::vector<std::vector<uint8_t>>& list, NalUnit unit) {
  // A longer unit would not fit the 16-bit length field, and a 32nd SPS would spill into the
  // reserved bits beside the 5-bit count. Such units are dropped silently.
  if (list.size() >= kMaxKeptSets || unit.size() > 0xFFFF) return;
  const auto same = [&](const std::vector<uint8_t>& kept) {
    return std::equal(kept.begin(), kept.end(), unit.begin(), unit.end());
  };
  if (std::none_of(list.begin(), list.end(), same)) list.emplace_back(unit.begin(), unit.end());
}

void H264ParameterSets::Collect(const std::vector<NalUnit>& units) {
  for (const NalUnit& unit : units) {
    const int type = NalType(unit);
    if (type == kNalSps) {
      Keep(sps_, unit);
      // Later sets do not replace the parsed fields, so these stay stable once found.
      if (!sps_info_) sps_info_ = ParseSps(unit);
    } else if (type == kNalPps) {
      Keep(pps_, unit);
    }
  }
}

std::vector<uint8_t> H264ParameterSets::AvcConfiguration() const {
  std::vector<uint8_t> record;
  if (!Complete()) return record;
  const SpsInfo& info = *sps_info_;
  record.push_back(1);  // configurationVersion
  record.push_back(static_cast<uint8_t>(info.profileIdc));
  record.push_back(static_cast<uint8_t>(info.constraintFlags));
  record.push_back(static_cast<uint8_t>(info.levelIdc));
  record.push_back(0xFC | 3);  // lengthSizeMinusOne = 3
  // The top three bits are reserved and set, so one SPS gives 0xE1.
  record.push_back(static_cast<uint8_t>(0xE0 | sps_.size()));
  for (const auto& sps : sps_) {
    AppendLength16(record, sps.size());
    record.insert(record.end(), sps.begin(), sps.end());
  }
  record.push_back(static_cast<uint8_t>(pps_.size()));
  for (const auto& pps : pps_) {
    AppendLength16(record, pps.size());
    record.insert(record.end(), pps.begin(), pps.end());
  }
  // Only these profiles have the four trailing bytes. Reserved bits are set here too: 4:2:0 at 8
  // bits gives FD F8 F8 00.
  if (IsHighProfile(info.profileIdc)) {
    record.push_back(static_cast<uint8_t>(0xFC | (info.chromaFormatIdc & 3)));
    record.push_back(static_cast<uint8_t>(0xF8 | ((info.bitDepthLuma - 8) & 7)));
    record.push_back(static_cast<uint8_t>(0xF8 | ((info.bitDepthChroma - 8) & 7)));
    record.push_back(0);  // numOfSequenceParameterSetExt
  }
  return record;
}

std::vector<uint8_t> H264ParameterSets::AnnexB() const {
  std::vector<uint8_t> stream;
  // Needs no complete set; with nothing collected the result is empty.
  const auto append = [&](const std::vector<uint8_t>& unit) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
  };
  for (const auto& sps : sps_) append(sps);
  for (const auto& pps : pps_) append(pps);
  return stream;
}

}  // namespace broker::mux

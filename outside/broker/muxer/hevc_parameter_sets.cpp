/*
 * Picks VPS, SPS, PPS and prefix SEI units out of HEVC NAL units, keeps one copy of each distinct
 * unit, and joins the kept units into one Annex B byte string. Collect sorts while it inserts, so
 * AnnexB only has to walk the list.
 */
#include "hevc_parameter_sets.h"

#include <algorithm>

namespace broker::mux {

namespace {

constexpr int kFirstRandomAccessType = 16;  // BLA_W_LP
constexpr int kLastRandomAccessType = 21;   // CRA_NUT
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

int Rank(int type) noexcept {
  switch (type) {
    case kHevcNalVps:
      return 0;
    case kHevcNalSps:
      return 1;
    case kHevcNalPps:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

// The type is the six bits below the top bit of the first header byte: 0x40 gives (0x40 >> 1) &
// 0x3F = 32, a VPS.
int HevcNalType(NalUnit unit) noexcept { return unit.size() < 2 ? -1 : (unit[0] >> 1) & 0x3F; }

bool HasHevcRandomAccessPicture(const std::vector<NalUnit>& units) noexcept {
  return std::any_of(units.begin(), units.end(), [](NalUnit u) {
    const int type = HevcNalType(u);
    return type >= kFirstRandomAccessType && type <= kLastRandomAccessType;
  });
}

void HevcParameterSets::Collect(const std::vector<NalUnit>& units) {
  for (const NalUnit unit : units) {
    const int type = HevcNalType(unit);
    if (type != kHevcNalVps && type != kHevcNalSps && type != kHevcNalPps && type != kHevcNalPrefixSei) continue;
    std::vector<uint8_t> bytes(unit.begin(), unit.end());
    // Whole contents are compared, so two SPS that differ in a byte are both kept, while a
    // repeated one changes nothing.
    if (std::find(units_.begin(), units_.end(), bytes) != units_.end()) continue;
    // Kept in the order a decoder needs them, whatever order they came in.
    const auto at = std::find_if(units_.begin(), units_.end(), [&](const std::vector<uint8_t>& kept) {
      // Only a strictly higher rank marks the place, so units of equal rank stay in arrival order.
      return Rank(HevcNalType(kept)) > Rank(type);
    });
    units_.insert(at, std::move(bytes));
    has_vps_ |= type == kHevcNalVps;
    has_sps_ |= type == kHevcNalSps;
    has_pps_ |= type == kHevcNalPps;
  }
}

std::vector<uint8_t> HevcParameterSets::AnnexB() const {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& unit : units_) {
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

}  // namespace broker::mux

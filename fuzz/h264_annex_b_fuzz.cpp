// H.264 pass-through samples come straight from a host: the muxer splits
// them into NAL units, learns the parameter sets from them and rewrites
// them length-prefixed. Every unit must lie inside the sample, the
// rewritten size must be what was written, and the parameter sets the
// muxer keeps must read back as SPS and PPS units.
#include <cstdlib>
#include <vector>

#include "annex_b.h"
#include "fuzz_require.h"
#include "h264_parameter_sets.h"
#include "h264_sps.h"

using namespace broker::mux;

namespace {

void CheckUnitsInside(const std::vector<NalUnit>& units, std::span<const uint8_t> stream) {
  for (const NalUnit& unit : units) {
    FUZZ_REQUIRE(unit.data() >= stream.data() && unit.data() + unit.size() <= stream.data() + stream.size());
  }
}

void CheckLengthPrefixed(const std::vector<NalUnit>& units) {
  std::vector<uint8_t> out(LengthPrefixedSize(units));
  WriteLengthPrefixed(units, out.data());
  size_t at = 0;
  for (const NalUnit& unit : units) {
    FUZZ_REQUIRE(at + 4 <= out.size());
    const size_t length =
        (size_t{out[at]} << 24) | (size_t{out[at + 1]} << 16) | (size_t{out[at + 2]} << 8) | out[at + 3];
    FUZZ_REQUIRE(length == unit.size());
    at += 4 + length;
  }
  FUZZ_REQUIRE(at == out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> stream(data, size);
  const std::vector<NalUnit> units = SplitAnnexB(stream);
  CheckUnitsInside(units, stream);
  CheckLengthPrefixed(units);
  const std::vector<NalUnit> head = SplitAnnexBUntilSlice(stream);
  CheckUnitsInside(head, stream);
  HasIdrSlice(head);

  for (const NalUnit& unit : units) {
    if (const std::optional<SpsInfo> sps = ParseSps(unit)) FUZZ_REQUIRE(sps->width >= 0 && sps->height >= 0);
  }
  H264ParameterSets sets;
  sets.Collect(units);
  const std::vector<uint8_t> configuration = sets.AvcConfiguration();
  FUZZ_REQUIRE(configuration.empty() != sets.Complete());
  const std::vector<uint8_t> kept = sets.AnnexB();
  for (const NalUnit& unit : SplitAnnexB(kept)) {
    FUZZ_REQUIRE(NalType(unit) == kNalSps || NalType(unit) == kNalPps);
  }
  return 0;
}

// Sequence parameter sets that no encoder writes, as a host's pass-through
// samples may carry them: values H.264 does not have make the SPS
// unparsable, and extreme values elsewhere are read without overflow.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "annex_b.h"
#include "h264_sps.h"

namespace muxer_test {
namespace {

// Writes RBSP bits and gives the NAL unit with emulation prevention bytes.
class SpsWriter {
 public:
  SpsWriter& Bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
    return *this;
  }
  SpsWriter& Unsigned(uint64_t value) {
    int length = 0;
    while ((value + 1) >> (length + 1)) ++length;
    return Bits(0, length).Bits(value + 1, length + 1);
  }
  SpsWriter& Signed(int64_t value) { return Unsigned(value > 0 ? uint64_t(2 * value - 1) : uint64_t(-2 * value)); }

  std::vector<uint8_t> Unit() const {
    std::vector<bool> bits = bits_;
    bits.push_back(true);  // rbsp_stop_one_bit
    while (bits.size() % 8) bits.push_back(false);
    std::vector<uint8_t> unit = {0x67};
    int zeros = 0;
    for (size_t i = 0; i < bits.size(); i += 8) {
      uint8_t byte = 0;
      for (size_t b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte << 1 | bits[i + b]);
      if (zeros >= 2 && byte <= 3) {
        unit.push_back(3);
        zeros = 0;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      unit.push_back(byte);
    }
    return unit;
  }

 private:
  std::vector<bool> bits_;
};

struct CraftedSps {
  const char* name;
  uint64_t chromaFormat;
  uint64_t lumaDepthMinus8;
  std::optional<int64_t> scalingDelta;  // the first delta of the first list
  bool parses;
};

void PrintTo(const CraftedSps& c, std::ostream* out) { *out << c.name; }

// High profile, 320x240, progressive, no cropping, no VUI.
std::vector<uint8_t> HighProfileSps(const CraftedSps& c) {
  SpsWriter sps;
  sps.Bits(100, 8).Bits(0, 8).Bits(40, 8).Unsigned(0);
  sps.Unsigned(c.chromaFormat);
  if (c.chromaFormat == 3) sps.Bits(0, 1);
  sps.Unsigned(c.lumaDepthMinus8).Unsigned(0).Bits(0, 1);
  sps.Bits(c.scalingDelta ? 1 : 0, 1);
  if (c.scalingDelta) {
    sps.Bits(1, 1).Signed(*c.scalingDelta);
    for (int j = 1; j < 16; ++j) sps.Signed(0);
    sps.Bits(0, 7);
  }
  sps.Unsigned(0).Unsigned(2).Unsigned(1).Bits(0, 1);
  sps.Unsigned(19).Unsigned(14).Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  return sps.Unit();
}

class CraftedSpsTest : public testing::TestWithParam<CraftedSps> {};

TEST_P(CraftedSpsTest, ParsesOnlyWhatH264Has) {
  const CraftedSps& c = GetParam();
  const std::vector<uint8_t> unit = HighProfileSps(c);
  const std::optional<broker::mux::SpsInfo> info = broker::mux::ParseSps(unit);
  ASSERT_EQ(info.has_value(), c.parses);
  if (!info) return;
  EXPECT_EQ(info->width, 320);
  EXPECT_EQ(info->height, 240);
  EXPECT_EQ(info->bitDepthLuma, 8 + static_cast<int>(c.lumaDepthMinus8));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CraftedSpsTest,
    testing::Values(CraftedSps{"plain", 1, 0, std::nullopt, true}, CraftedSps{"ten_bit", 1, 2, std::nullopt, true},
                    CraftedSps{"chroma_format_4", 4, 0, std::nullopt, false},
                    CraftedSps{"bit_depth_beyond_14", 1, 7, std::nullopt, false},
                    CraftedSps{"bit_depth_near_two_to_the_31", 1, 2147483645u, std::nullopt, false},
                    CraftedSps{"scaling_delta_largest", 1, 0, 2147483647, true},
                    CraftedSps{"scaling_delta_smallest", 1, 0, -2147483647, true}),
    [](const testing::TestParamInfo<CraftedSps>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace muxer_test

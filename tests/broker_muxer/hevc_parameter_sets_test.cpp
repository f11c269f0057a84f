// HEVC in the muxer: which heads make an HEVC track, the parameter sets
// gathered from codec headers in the order a decoder needs them, and which
// packets are key frames.
#include <gtest/gtest.h>

#include <vector>

#include "hevc_parameter_sets.h"
#include "kelvo/identifiers.h"
#include "track_description.h"

namespace broker::mux {
namespace {

// A unit of the given type with a two-byte header and one payload byte.
std::vector<uint8_t> Unit(int type, uint8_t payload = 0xAB) { return {static_cast<uint8_t>(type << 1), 0x01, payload}; }

std::vector<uint8_t> Stream(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> out;
  for (const auto& unit : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

TEST(HevcTrack, OnlyTheSoftwareHevcCodeMakesAnHevcTrack) {
  const struct {
    uint32_t fourcc;
    TrackKind kind;
  } cases[] = {{kelvo::fourcc::kSoftwareHevc, TrackKind::kHevcVideo},
               {kelvo::fourcc::kSoftwareH264, TrackKind::kH264Video},
               {kelvo::MakeFourcc("HEVC"), TrackKind::kUnusable}};
  for (const auto& c : cases) {
    kelvo::SettingsHead head{};
    head.streamType = kelvo::kStreamTypeVideo;
    head.fourcc = c.fourcc;
    const TrackDescription track = DescribeTrack(&head);
    EXPECT_EQ(track.kind, c.kind) << std::hex << c.fourcc;
    EXPECT_EQ(IsVideo(track.kind), c.kind != TrackKind::kUnusable);
    EXPECT_EQ(IsMedia(track.kind), c.kind != TrackKind::kUnusable);
  }
}

TEST(HevcTrack, ParameterSetsAreKeptOnceInDecodingOrder) {
  const std::vector<uint8_t> pps = Stream({Unit(kHevcNalPps), Unit(kHevcNalPrefixSei, 0x55)});
  const std::vector<uint8_t> vpsSps = Stream({Unit(kHevcNalVps), Unit(kHevcNalSps)});
  HevcParameterSets sets;
  sets.Collect(SplitAnnexB(pps));
  EXPECT_FALSE(sets.Complete());
  sets.Collect(SplitAnnexB(vpsSps));
  sets.Collect(SplitAnnexB(vpsSps));             // again: nothing new
  sets.Collect(SplitAnnexB(Stream({Unit(1)})));  // a slice: not kept
  ASSERT_TRUE(sets.Complete());
  EXPECT_EQ(sets.AnnexB(),
            Stream({Unit(kHevcNalVps), Unit(kHevcNalSps), Unit(kHevcNalPps), Unit(kHevcNalPrefixSei, 0x55)}));
  HevcParameterSets same;
  same.Collect(
      SplitAnnexB(Stream({Unit(kHevcNalVps), Unit(kHevcNalSps), Unit(kHevcNalPps), Unit(kHevcNalPrefixSei, 0x55)})));
  EXPECT_TRUE(sets == same);
}

TEST(HevcTrack, KeyFramesAreTheRandomAccessPictures) {
  const struct {
    int type;
    bool key;
  } cases[] = {{1, false}, {0, false}, {9, false}, {15, false}, {16, true},
               {19, true}, {20, true}, {21, true}, {22, false}, {kHevcNalVps, false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> packet = Stream({Unit(kHevcNalPrefixSei), Unit(c.type)});
    EXPECT_EQ(HasHevcRandomAccessPicture(SplitAnnexB(packet)), c.key) << "type " << c.type;
  }
  EXPECT_EQ(HevcNalType(std::vector<uint8_t>{0x40}), -1) << "a header needs two bytes";
}

}  // namespace
}  // namespace broker::mux

// AV1 in the muxer: which heads make an AV1 track, and which packets are
// key frames (those that start with a new sequence header).
#include <gtest/gtest.h>

#include <vector>

#include "av1_obu.h"
#include "kelvo/identifiers.h"
#include "track_description.h"

namespace broker::mux {
namespace {

// An OBU of the type with its size field and the payload bytes.
std::vector<uint8_t> Obu(int type, std::vector<uint8_t> payload, bool extension = false) {
  // The type starts at bit 3, 0x04 says an extension byte follows and 0x02 that a size does: a
  // frame gives 0x32, with extension 0x36.
  std::vector<uint8_t> out{static_cast<uint8_t>(type << 3 | (extension ? 0x04 : 0) | 0x02)};
  if (extension) out.push_back(0);
  // One byte is enough only for payloads up to 127 bytes: sizes are coded in LEB128, where a set
  // top bit says another byte follows.
  out.push_back(static_cast<uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

constexpr int kTemporalDelimiter = 2;
constexpr int kFrame = 6;

TEST(Av1Track, TheSoftwareAv1CodeMakesAnAv1VideoTrack) {
  kelvo::SettingsHead head{};
  head.streamType = kelvo::kStreamTypeVideo;
  head.fourcc = kelvo::fourcc::kSoftwareAv1;
  const TrackDescription track = DescribeTrack(&head);
  EXPECT_EQ(track.kind, TrackKind::kAv1Video);
  EXPECT_TRUE(IsVideo(track.kind));
  EXPECT_STREQ(TrackKindName(track.kind), "AV1 video");
}

TEST(Av1Track, KeyFramesCarryASequenceHeader) {
  // The sequence header is found by stepping from OBU to OBU by their sizes. In the fourth packet
  // the payload byte 0x0A equals a sequence header's first byte, so a search for that byte would
  // go wrong. The fifth packet claims 40 bytes where 2 are left, and the sixth has the right type
  // but no size flag; neither counts as a key frame.
  const struct {
    const char* name;
    std::vector<uint8_t> packet;
    bool key;
  } cases[] = {
      {"delimiter, sequence header, frame",
       Join({Obu(kTemporalDelimiter, {}), Obu(kAv1ObuSequenceHeader, {1, 2, 3}), Obu(kFrame, {9, 9})}), true},
      {"delimiter, frame", Join({Obu(kTemporalDelimiter, {}), Obu(kFrame, {9, 9, 9})}), false},
      {"a sequence header behind an extension byte", Join({Obu(kFrame, {}, true), Obu(kAv1ObuSequenceHeader, {1})}),
       true},
      {"a frame whose payload looks like a sequence header", Obu(kFrame, {0x0A, 0x01, 0x00}), false},
      {"a size past the end", std::vector<uint8_t>{kFrame << 3 | 0x02, 40, 1, 2}, false},
      {"no size fields", std::vector<uint8_t>{kAv1ObuSequenceHeader << 3, 1, 2}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasAv1SequenceHeader(c.packet), c.key) << c.name;
}

}  // namespace
}  // namespace broker::mux

// An MP4 recording is an ordinary, fully indexed file once Close returns:
// its header alone gives the length, its sync sample table lists exactly
// the key frames, and a player that seeks in it (GStreamer) shows the
// right picture and reports the right length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "decode_check.h"
#include "gst_player.h"
#include "mp4_recording.h"
#include "probe.h"
#include "shown_frame.h"
#include "support/psnr.h"

namespace muxer_test {
namespace {

using broker::mux::mp4::BoxView;
using broker::mux::mp4::ByteReader;

// Same decoder, same picture: anything below is another picture (the
// pattern moves by 3 levels a frame, about 38 dB) or a broken one.
constexpr double kSamePicturePsnr = 45.0;

class IndexedMp4Test : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RecordMp4(path_)); }
  ScratchFolder folder_;
  const std::filesystem::path path_ = folder_ / "recording.mp4";
};

TEST_F(IndexedMp4Test, OrdinaryReaderSeesOneCompleteMovieAtTheEnd) {
  const LiveBoxes live = ReadLiveBoxes(path_);
  std::vector<std::string> expected{"ftyp"};
  expected.insert(expected.end(), static_cast<size_t>(std::count(live.types.begin(), live.types.end(), "mdat")),
                  "mdat");
  expected.emplace_back("moov");
  ASSERT_GT(expected.size(), 2u);
  EXPECT_EQ(live.types, expected);
  std::vector<BoxView> top;
  ASSERT_TRUE(broker::mux::mp4::ParseBoxes(live.movie.data(), live.movie.size(), top));
  std::vector<std::vector<BoxView>> storage;
  EXPECT_EQ(FindPath(top[0], {"mvex"}, storage), nullptr) << "no fragments announced";
}

// A player that reads only the front of the file (or a stream cut after
// the header) knows the length.
TEST_F(IndexedMp4Test, HeaderAloneGivesTheLength) {
  const LiveBoxes live = ReadLiveBoxes(path_);
  const std::filesystem::path header = folder_ / "header-only.mp4";
  {
    std::ofstream out(header, std::ios::binary);
    out.write(reinterpret_cast<const char*>(live.fileType.data()), static_cast<std::streamsize>(live.fileType.size()));
    out.write(reinterpret_cast<const char*>(live.movie.data()), static_cast<std::streamsize>(live.movie.size()));
  }
  const double length = PacketsLength(path_);
  ASSERT_GT(length, 9.9);
  const Probe probe = RunFfprobe(header);
  ASSERT_TRUE(probe.ok);
  EXPECT_NEAR(probe.Number(probe.format, "duration"), length, kFrameSeconds);
}

TEST_F(IndexedMp4Test, SyncSampleTableListsExactlyTheKeyFrames) {
  const LiveBoxes live = ReadLiveBoxes(path_);
  std::vector<BoxView> top;
  ASSERT_TRUE(broker::mux::mp4::ParseBoxes(live.movie.data(), live.movie.size(), top));
  std::vector<std::vector<BoxView>> storage;
  const BoxView* stss = FindPath(top[0], {"trak", "mdia", "minf", "stbl", "stss"}, storage, 0);
  ASSERT_NE(stss, nullptr) << "the video track has a sync sample table";
  ByteReader reader(stss->Body(), stss->BodySize());
  reader.U32();
  std::vector<uint32_t> listed(reader.U32());
  for (uint32_t& number : listed) number = reader.U32();
  ASSERT_TRUE(reader.ok());
  std::vector<uint32_t> keyFrames;
  const std::vector<bool>& written = RecordingVideo().keyframes;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i]) keyFrames.push_back(static_cast<uint32_t>(i + 1));
  }
  ASSERT_EQ(keyFrames.size(), 4u) << "a key frame every 3 s";
  EXPECT_EQ(listed, keyFrames);
  // What a reader makes of the whole table: every sample in its place.
  const Probe probe = RunFfprobe(path_);
  const std::vector<Fields> packets = probe.PacketsOf(0);
  ASSERT_EQ(packets.size(), written.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].at("flags").front() == 'K', written[i]) << "packet " << i;
    EXPECT_NEAR(probe.Number(packets[i], "pts_time"), static_cast<double>(i) * kFrameSeconds, 1e-3) << "packet " << i;
  }
  EXPECT_EQ(probe.PacketsOf(1).size(), static_cast<size_t>(kRecordingAacPackets));
  const DecodedVideo decoded = DecodeVideo(path_);
  EXPECT_EQ(decoded.frames, kRecordingFrames);
  EXPECT_EQ(decoded.errors, 0);
}

TEST_F(IndexedMp4Test, GStreamerReportsTheLength) {
  const double length = PacketsLength(path_);
  ASSERT_GT(length, 9.9);
  EXPECT_NEAR(DiscoveredDuration(path_), length, kFrameSeconds);
}

struct SeekCase {
  const char* name;
  double seconds;
  bool accurate;
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

class GStreamerSeekTest : public IndexedMp4Test, public testing::WithParamInterface<SeekCase> {};

// The first picture after a seek is the one the file holds at that time,
// not one decoded from a frame whose references were skipped.
TEST_P(GStreamerSeekTest, FirstPictureAfterTheSeekIsWhole) {
  const SeekCase& c = GetParam();
  const kelvo::test::GstFrame shown =
      kelvo::test::ShownFrame(path_, c.accurate ? kelvo::test::GstSeek::kAccurate : kelvo::test::GstSeek::kKeyUnit,
                              std::llround(c.seconds * 1e9));
  ASSERT_EQ(shown.error, "");
  const double time = static_cast<double>(shown.pts) / 1e9;
  if (c.accurate) {
    EXPECT_NEAR(time, c.seconds, kFrameSeconds);
  } else {
    EXPECT_LE(time, c.seconds + 1e-3);
    EXPECT_GT(time, c.seconds - 3.0 - 1e-3) << "the key frame before the seek point";
  }
  const std::vector<uint8_t> expected = DecodeLumaAt(path_, time);
  ASSERT_EQ(expected.size(), static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height));
  EXPECT_GE(kelvo::test::Psnr(shown.Luma(), expected), kSamePicturePsnr) << "picture at " << time << " s";
}

INSTANTIATE_TEST_SUITE_P(Seeks, GStreamerSeekTest,
                         testing::Values(SeekCase{"KeyUnitTo1s", 1.0, false}, SeekCase{"KeyUnitTo7s", 7.0, false},
                                         SeekCase{"AccurateTo1s", 1.0, true}, SeekCase{"AccurateTo7s", 7.0, true}),
                         [](const testing::TestParamInfo<SeekCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test

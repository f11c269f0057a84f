// The muxer's H.264 handling on its own: Annex B splitting, keyframes from
// IDR units, the SPS fields (size after cropping, profile, level), an avcC
// record and length-prefixed packets that libavcodec decodes, and the
// stream clock that keeps container times increasing.
#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "annex_b.h"
#include "h264_parameter_sets.h"
#include "h264_sps.h"
#include "media_fixture.h"
#include "muxer_track.h"
#include "track_clock.h"

namespace muxer_test {
namespace {

using broker::mux::NalUnit;

struct SplitCase {
  const char* name;
  Bytes stream;
  std::vector<Bytes> units;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class AnnexBSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(AnnexBSplitTest, UnitsComeOutWithoutStartCodes) {
  std::vector<Bytes> found;
  for (NalUnit unit : broker::mux::SplitAnnexB(GetParam().stream)) found.emplace_back(unit.begin(), unit.end());
  EXPECT_EQ(found, GetParam().units);
}

TEST(AnnexBSplitUntilSlice, StopsAtTheFirstSliceWhichReachesToTheEnd) {
  // The low five bits of a unit's first byte are its type: 0x09 is a delimiter, 0x67 an SPS, 0x68
  // a PPS and 0x65 an IDR slice. The search ends at the first slice, so the second one stays
  // inside the last unit together with its start code. This split suits finding keyframes and
  // parameter sets, not handling slices one by one.
  const Bytes stream = {0, 0,    0,    1, 0x09, 0xF0, 0,    0,    1, 0x67, 0xAA, 0,    0,
                        1, 0x68, 0xBB, 0, 0,    1,    0x65, 0x11, 0, 0,    1,    0x65, 0x22};
  std::vector<Bytes> found;
  for (NalUnit unit : broker::mux::SplitAnnexBUntilSlice(stream)) found.emplace_back(unit.begin(), unit.end());
  const std::vector<Bytes> expected = {{0x09, 0xF0}, {0x67, 0xAA}, {0x68, 0xBB}, {0x65, 0x11, 0, 0, 1, 0x65, 0x22}};
  EXPECT_EQ(found, expected);
}

TEST(AnnexBSplitUntilSlice, FindsKeyframesAndParameterSetsOfEncoderPackets) {
  const H264Stream stream = EncodeH264(64, 48, 12, 4, true);
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    const auto units = broker::mux::SplitAnnexBUntilSlice(stream.packets[i]);
    EXPECT_EQ(broker::mux::HasIdrSlice(units), stream.keyframes[i]) << "packet " << i;
    // New for each packet, so parameter sets from an earlier keyframe cannot make a later packet
    // complete.
    broker::mux::H264ParameterSets sets;
    sets.Collect(units);
    EXPECT_EQ(sets.Complete(), stream.keyframes[i]) << "in-band SPS and PPS come with each keyframe, packet " << i;
  }
}

// Zeros in front of a start code or at the end belong to no unit, as in the third case, where 65
// 01 is followed by four of them. The 3 in 0 0 3 1 is an emulation prevention byte and part of the
// coded unit, so it stays.
INSTANTIATE_TEST_SUITE_P(
    Streams, AnnexBSplitTest,
    testing::Values(
        SplitCase{"FourByteCodes", {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB}, {{0x67, 0xAA}, {0x68, 0xBB}}},
        SplitCase{
            "ThreeByteCodes", {0, 0, 1, 0x65, 0x11, 0x22, 0, 0, 1, 0x41, 0x33}, {{0x65, 0x11, 0x22}, {0x41, 0x33}}},
        SplitCase{"BytesBeforeTheFirstCodeAndTrailingZeros",
                  {0xFF, 0, 0, 1, 0x65, 0x01, 0, 0, 0, 0, 1, 0x41, 0, 0},
                  {{0x65, 0x01}, {0x41}}},
        SplitCase{"NoStartCode", {0x65, 0x11, 0x22}, {}},
        SplitCase{"EmptyUnitSkipped", {0, 0, 1, 0, 0, 1, 0x65}, {{0x65}}},
        SplitCase{"EmulationPreventionKept", {0, 0, 1, 0x65, 0, 0, 3, 1}, {{0x65, 0, 0, 3, 1}}}),
    [](const testing::TestParamInfo<SplitCase>& test) { return std::string(test.param.name); });

struct SizeCase {
  const char* name;
  int width;
  int height;
  const char* preset;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class H264ConfigurationTest : public testing::TestWithParam<SizeCase> {};

// Undoes WriteLengthPrefixed.
std::vector<Bytes> ReadLengthPrefixed(const uint8_t* data, size_t size) {
  std::vector<Bytes> units;
  // Each length is four bytes, highest first: 00 00 00 02 takes the next two bytes and moves at on
  // by six. Fewer than four bytes at the end are ignored.
  for (size_t at = 0; at + 4 <= size;) {
    const size_t length =
        (size_t{data[at]} << 24) | (size_t{data[at + 1]} << 16) | (size_t{data[at + 2]} << 8) | data[at + 3];
    units.emplace_back(data + at + 4, data + at + 4 + length);
    at += 4 + length;
  }
  return units;
}

TEST_P(H264ConfigurationTest, SpsFieldsMatchTheEncoder) {
  const SizeCase& c = GetParam();
  const H264Stream stream = EncodeH264(c.width, c.height, 1, 1, false, c.preset);
  const auto units = broker::mux::SplitAnnexB(stream.sps);
  ASSERT_EQ(units.size(), 1u);
  const auto info = broker::mux::ParseSps(units[0]);
  ASSERT_TRUE(info.has_value());
  // H.264 codes whole blocks of 16 by 16, so 322x242 is coded as 336x256 and 1080 lines as 1088.
  // The sizes match only if ParseSps takes the cropping off.
  EXPECT_EQ(info->width, c.width);
  EXPECT_EQ(info->height, c.height);
  // The unit begins with its one-byte header, then come the profile, the constraint flags and the
  // level.
  EXPECT_EQ(info->profileIdc, units[0][1]);
  EXPECT_EQ(info->levelIdc, units[0][3]);
  EXPECT_EQ(info->chromaFormatIdc, 1);
  EXPECT_EQ(info->bitDepthLuma, 8);
}

TEST_P(H264ConfigurationTest, AvcRecordAndLengthPrefixedPacketsDecode) {
  const SizeCase& c = GetParam();
  constexpr int kFrames = 12;
  const H264Stream stream = EncodeH264(c.width, c.height, kFrames, 5, false, c.preset);
  broker::mux::H264ParameterSets sets;
  sets.Collect(broker::mux::SplitAnnexB(stream.sps));
  sets.Collect(broker::mux::SplitAnnexB(stream.pps));
  ASSERT_TRUE(sets.Complete());
  const Bytes record = sets.AvcConfiguration();
  // Five leading bytes and the two counts of SPS and PPS make seven even before a parameter set is
  // added.
  ASSERT_GE(record.size(), 7u);
  EXPECT_EQ(record[0], 1);
  // sps still has its four-byte start code here, so the unit header is byte 4 and the profile byte
  // 5.
  EXPECT_EQ(record[1], stream.sps[5]) << "profile from the SPS";
  // The low two bits hold the length size less one.
  EXPECT_EQ(record[4] & 3, 3) << "4-byte lengths";

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
      avcodec_alloc_context3(codec), [](AVCodecContext* d) { avcodec_free_context(&d); });
  // The context frees extradata with av_free, so it must come from libav's allocator, and the
  // zeroed padding is there because bit readers may read past the end. As the record begins with
  // 1, the decoder takes packets as length-prefixed and not as Annex B, so this must be set before
  // avcodec_open2.
  decoder->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy(record.begin(), record.end(), decoder->extradata);
  decoder->extradata_size = static_cast<int>(record.size());
  decoder->thread_count = 1;
  ASSERT_EQ(avcodec_open2(decoder.get(), codec, nullptr), 0);
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  int decoded = 0;
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      EXPECT_EQ(frame->width, c.width);
      EXPECT_EQ(frame->height, c.height);
      ++decoded;
    }
  };
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    const auto units = broker::mux::SplitAnnexB(stream.packets[i]);
    EXPECT_EQ(broker::mux::HasIdrSlice(units), stream.keyframes[i]) << "packet " << i;
    // The packet gets exactly the size LengthPrefixedSize gives, so that size must agree with what
    // WriteLengthPrefixed then writes.
    ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(broker::mux::LengthPrefixedSize(units))), 0);
    broker::mux::WriteLengthPrefixed(units, packet->data);
    const std::vector<Bytes> back = ReadLengthPrefixed(packet->data, static_cast<size_t>(packet->size));
    ASSERT_EQ(back.size(), units.size());
    for (size_t u = 0; u < units.size(); ++u)
      EXPECT_TRUE(std::equal(back[u].begin(), back[u].end(), units[u].begin(), units[u].end()));
    EXPECT_EQ(avcodec_send_packet(decoder.get(), packet.get()), 0) << "packet " << i;
    av_packet_unref(packet.get());
    receive();
  }
  // The null packet brings out pictures still held in the decoder, without which the count could
  // fall short of 12.
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  EXPECT_EQ(decoded, kFrames);
}

INSTANTIATE_TEST_SUITE_P(Sizes, H264ConfigurationTest,
                         testing::Values(SizeCase{"Baseline320x240", 320, 240, "ultrafast"},
                                         SizeCase{"BaselineCropped322x242", 322, 242, "ultrafast"},
                                         SizeCase{"High1920x1080", 1920, 1080, "veryfast"},
                                         SizeCase{"HighCropped66x50", 66, 50, "veryfast"}),
                         [](const testing::TestParamInfo<SizeCase>& test) { return std::string(test.param.name); });

TEST(H264ParameterSets, IncompleteWithoutPpsAndWithoutAParsableSps) {
  const H264Stream stream = EncodeH264(64, 48, 1, 1, false);
  broker::mux::H264ParameterSets onlySps;
  onlySps.Collect(broker::mux::SplitAnnexB(stream.sps));
  EXPECT_FALSE(onlySps.Complete());
  EXPECT_TRUE(onlySps.AvcConfiguration().empty());
  broker::mux::H264ParameterSets brokenSps;
  // Only the unit header and the profile byte: an SPS is there, but it cannot be parsed.
  const Bytes truncated = {0, 0, 0, 1, 0x67, 0x42};
  brokenSps.Collect(broker::mux::SplitAnnexB(truncated));
  brokenSps.Collect(broker::mux::SplitAnnexB(stream.pps));
  EXPECT_FALSE(brokenSps.Complete());
}

// times, ticks and moved run in step, one element per sample. moved is true when a time was pushed
// on to keep the order; rounding alone does not count.
struct ClockCase {
  const char* name;
  bool strict;
  std::vector<int64_t> times;  // 100-ns
  std::vector<int64_t> ticks;  // milliseconds
  std::vector<bool> moved;
};

void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

class TrackClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(TrackClockTest, TimesRoundToTicksAndNeverGoBack) {
  broker::mux::TrackClock clock;
  clock.Setup(AVRational{1, 1000}, GetParam().strict);
  for (size_t i = 0; i < GetParam().times.size(); ++i) {
    EXPECT_EQ(clock.Next(GetParam().times[i]), GetParam().ticks[i]) << "time " << i;
    EXPECT_EQ(clock.LastWasMoved(), GetParam().moved[i]) << "time " << i;
  }
}

// A tick is 10000 units, so 4999 gives 0 and 5000 gives 1. In the strict case the second 10000
// would be 1 again and moves to 2, and 4000, which rounds to 0, moves to 3. Without strict the
// repeated 1 stands, and 4000 is raised to 1, which counts as moved.
INSTANTIATE_TEST_SUITE_P(
    Rules, TrackClockTest,
    testing::Values(
        ClockCase{"RoundsToNearest", false, {4999, 5000, 333333, 336000}, {0, 1, 33, 34}, {false, false, false, false}},
        ClockCase{
            "StrictMovesEqualAndEarlier", true, {10000, 10000, 4000, 50000}, {1, 2, 3, 5}, {false, true, true, false}},
        ClockCase{
            "NonStrictAllowsEqual", false, {10000, 10000, 4000, 50000}, {1, 1, 1, 5}, {false, false, true, false}}),
    [](const testing::TestParamInfo<ClockCase>& test) { return std::string(test.param.name); });

struct GridCase {
  const char* name;
  double frameRate;
  std::vector<int64_t> times;   // 100-ns clock times of the frames
  std::vector<int64_t> placed;  // 100-ns container times
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class TrackClockGridTest : public testing::TestWithParam<GridCase> {};

// In 100-ns ticks, so the placing shows without rounding to a coarser base.
TEST_P(TrackClockGridTest, FramesTakeTheirIntervalsStartAndNeverShareOne) {
  broker::mux::TrackClock clock;
  clock.Setup(AVRational{1, 10000000}, true);
  // The interval stays a fraction, 166666.67 at 60 fps, so rounding does not add up from frame to
  // frame: at 30 fps frame 2 lands on 666667.
  clock.SetFrameInterval(1e7 / GetParam().frameRate);
  for (size_t i = 0; i < GetParam().times.size(); ++i) {
    EXPECT_EQ(clock.Next(GetParam().times[i]), GetParam().placed[i]) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TrackClockGridTest,
    testing::Values(
        // The filters truncate, so frame 2 at 30 fps comes at 666666.
        GridCase{"TruncatedGridTimesStayOnTheGrid", 30.0, {0, 333333, 666666, 999999}, {0, 333333, 666667, 1000000}},
        GridCase{
            "ClockJitterWithinAnIntervalIsRemoved", 60.0, {0, 170100, 341000, 510500}, {0, 166667, 333333, 500000}},
        // Encoding ran late: frame 1 is taken late, frame 2 on time again.
        GridCase{"LateFrameKeepsItsOwnInterval", 60.0, {0, 286700, 333400, 500000}, {0, 166667, 333333, 500000}},
        // A skipped interval, then two frames in one: the second takes the next.
        GridCase{"TwoFramesInOneIntervalTakeTheNext", 60.0, {0, 420000, 425000, 520000}, {0, 333333, 500000, 666667}},
        // Up to 40 ms after the clock on the grid; beyond, just after the frame before.
        GridCase{"BurstAfterAStallStaysWithin40Ms",
                 60.0,
                 {0, 1000, 2000, 3000, 340000},
                 {0, 166667, 333333, 333334, 500000}},
        // At 30 fps one interval is the limit.
        GridCase{"BurstAt30FpsStaysWithinAnInterval", 30.0, {0, 1000, 2000}, {0, 333333, 333334}}),
    [](const testing::TestParamInfo<GridCase>& test) { return std::string(test.param.name); });

// A burst after a stall places frames 100 ns apart; in Matroska's
// milliseconds, which allow equal times, two would share one and a player
// would show only one of them. Video times rise in every container; sound
// and data keep what the container allows.
TEST(MuxerTrackTimes, VideoTimesRiseWhereTheContainerAllowsEqualOnes) {
  struct Case {
    broker::mux::TrackKind kind;
    std::vector<int64_t> ticks;
  };
  // Samples come 0.1 ms apart. On the 30 fps grid the third is placed at 333334, which is 33 ms
  // like the second, so it moves to 34. All three sounds round to 0 and may stay there.
  const Case cases[] = {{broker::mux::TrackKind::kH264Video, {0, 33, 34}},
                        {broker::mux::TrackKind::kAacAudio, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(broker::mux::TrackKindName(c.kind));
    broker::mux::TrackDescription description;
    description.kind = c.kind;
    description.frameRate = broker::mux::IsVideo(c.kind) ? 30.0 : 0.0;
    broker::mux::MuxerTrack track(0, description, broker::mux::H264Framing::kLengthPrefixed);
    // Says that the container allows equal times; the video track has to be strict in spite of it.
    track.PlaceInFile(0, AVRational{1, 1000}, /*strictTimes=*/false);
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      EXPECT_EQ(track.Clock().Next(static_cast<int64_t>(i) * 1000), c.ticks[i]) << "sample " << i;
    }
  }
}

}  // namespace
}  // namespace muxer_test

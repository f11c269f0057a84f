// Times in the files as players and libavformat read them: 60 fps video
// taken with clock jitter and late frames lands on its frame grid with
// frame-long durations, and ffmpeg decodes it without a complaint; AAC
// whose first packet is the encoder's priming keeps evenly spaced packets
// with the first input sample at the start of the recording; every file
// says its pictures are BT.601 limited range.
#include <gtest/gtest.h>

#include <cmath>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRate = 60;
constexpr int kFrames = 120;
constexpr int kGop = 15;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kAacPackets = 96;  // the priming packet and 95 of input, about 2 s

const H264Stream& Video() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, false, "ultrafast", kRate);
  return stream;
}

const AacStream& Aac() {
  static const AacStream stream = EncodeAac(kSampleRate, kChannels, kAacPackets);
  return stream;
}

// How late each frame is taken, as a share of the interval, in a cycle: on
// time, woken a little late, and a frame whose encoding ran late so that it
// is taken late and the next one on time again.
constexpr double kLateness[] = {0.0, 0.02, 0.3, 0.7, 0.01, 0.45, 0.0};

int64_t FrameTime(int frame) {
  const double late = kLateness[static_cast<size_t>(frame) % std::size(kLateness)];
  return TimeOf(frame, kRate) + std::llround(late * 1e7 / kRate);
}

// As the AAC encoder stamps its packets: the priming packet one frame
// before the first input sample, which the host took at the start.
int64_t AacTime(int packet) { return TimeOf(int64_t{packet - 1} * Aac().frameSamples, kSampleRate); }

void WriteRecording(int32_t type, const std::filesystem::path& path) {
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, kRate);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, kChannels);
  ComPtr<IMuxer> muxer = CreateMuxer(type, path.string(), {videoHead, audioHead});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(Video().sps, Video().pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(Aac().config);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, videoHeader.get());
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, audioHeader.get());
  ASSERT_TRUE(video && audio);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // Interleaved in time order, as the two workers deliver them.
  int frame = 0;
  int packet = 0;
  while (frame < kFrames || packet < kAacPackets) {
    const bool videoNext = packet >= kAacPackets || (frame < kFrames && FrameTime(frame) <= AacTime(packet));
    if (videoNext) {
      kelvo::SampleRecord sample = Sample(Video().packets[static_cast<size_t>(frame)], FrameTime(frame));
      ASSERT_EQ(video->WriteSample(&sample, 0), S_OK);
      ++frame;
    } else {
      kelvo::SampleRecord sample = Sample(Aac().packets[static_cast<size_t>(packet)], AacTime(packet));
      ASSERT_EQ(audio->WriteSample(&sample, packet == 0 ? 0 : Aac().frameSamples), S_OK);
      ++packet;
    }
  }
  ASSERT_EQ(muxer->Close(), S_OK);
}

struct ContainerCase {
  const char* name;
  int32_t type;
  double tick;             // seconds; ffprobe's rounding included
  bool storesDurations;  // MP4 keeps each sample's duration
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

class MuxerTimingTest : public testing::TestWithParam<ContainerCase> {
 protected:
  void SetUp() override {
    WriteRecording(GetParam().type, path_);
    probe_ = RunFfprobe(path_);
    ASSERT_TRUE(probe_.ok);
    ASSERT_EQ(probe_.streams.size(), 2u);
  }
  ScratchFolder folder_;
  std::filesystem::path path_ = folder_ / "timing.out";
  Probe probe_;
};

TEST_P(MuxerTimingTest, JitteredVideoLandsOnItsFrameGridAndDecodesWithoutComplaint) {
  const ContainerCase& c = GetParam();
  int exitCode = -1;
  const std::string complaints =
      RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path_.string()) + " -f null - 2>&1", &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(complaints, "");
  EXPECT_EQ(probe_.streams[0].at("r_frame_rate"), "60/1");

  const std::vector<Fields> packets = probe_.PacketsOf(0);
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  const double start = probe_.Number(packets[0], "pts_time");
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_NEAR(probe_.Number(packets[i], "pts_time") - start, static_cast<double>(i) / kRate, c.tick) << "frame " << i;
    if (c.storesDurations) {
      EXPECT_NEAR(probe_.Number(packets[i], "duration_time"), 1.0 / kRate, c.tick) << "frame " << i;
    }
  }
}

TEST_P(MuxerTimingTest, AacPacketsAreEvenlySpacedWithTheFirstInputSampleAtTheStart) {
  const ContainerCase& c = GetParam();
  const std::vector<Fields> video = probe_.PacketsOf(0);
  const std::vector<Fields> audio = probe_.PacketsOf(1);
  ASSERT_EQ(audio.size(), static_cast<size_t>(kAacPackets));
  ASSERT_FALSE(video.empty());
  const double frameSeconds = static_cast<double>(Aac().frameSamples) / kSampleRate;
  for (size_t i = 1; i < audio.size(); ++i) {
    EXPECT_NEAR(probe_.Number(audio[i], "pts_time") - probe_.Number(audio[i - 1], "pts_time"), frameSeconds,
                2 * c.tick)
        << "packet " << i;
  }
  // Packet 1 holds the first input sample, taken with the first frame.
  EXPECT_NEAR(probe_.Number(audio[1], "pts_time"), probe_.Number(video[0], "pts_time"), 2 * c.tick);
}

// MPEG-TS has no colour fields of its own; the H.264 stream's say it.
class MuxerColourTest : public MuxerTimingTest {};

TEST_P(MuxerColourTest, VideoSaysItIsBt601LimitedRange) {
  const Fields& video = probe_.streams[0];
  EXPECT_EQ(video.at("color_range"), "tv");
  EXPECT_EQ(video.at("color_space"), "smpte170m");
  EXPECT_EQ(video.at("color_primaries"), "smpte170m");
  EXPECT_EQ(video.at("color_transfer"), "smpte170m");
}

const ContainerCase kMatroska{"Matroska", 1, 0.0006, false};
const ContainerCase kMp4{"Mp4", 2, 0.00002, true};
const ContainerCase kMpegTs{"MpegTs", 3, 0.00002, false};
const auto kCaseName = [](const testing::TestParamInfo<ContainerCase>& test) { return std::string(test.param.name); };

INSTANTIATE_TEST_SUITE_P(Types, MuxerTimingTest, testing::Values(kMatroska, kMp4, kMpegTs), kCaseName);
INSTANTIATE_TEST_SUITE_P(Types, MuxerColourTest, testing::Values(kMatroska, kMp4), kCaseName);

}  // namespace
}  // namespace muxer_test

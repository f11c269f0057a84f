// Recordings as players outside this project read them: GStreamer plays
// every container to the end without an error and knows its length, ffmpeg
// decodes it without a complaint, and after a seek both show the frame
// whose time they report, as the test pattern's frame counter proves; the
// colours decode back to the pattern's bars when the file's colour tags
// are honoured.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "pattern_counter.h"
#include "recorder_fixture.h"
#include "shown_frame.h"

namespace kelvo::e2e {
namespace {

using test::GstFrame;
using test::GstSeek;
using test::ShownFrame;

GreyPicture PictureOf(const GstFrame& frame) { return {frame.width, frame.height, frame.stride, frame.pixels.data()}; }

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRate = 30;
constexpr double kSeconds = 6.0;
constexpr double kSeekTimes[] = {2.4, 4.1};

struct VideoPacket {
  double time = 0.0;
  bool key = false;
};

std::vector<VideoPacket> VideoPackets(const std::string& path) {
  std::istringstream lines(CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 '" + path + "'"));
  std::vector<VideoPacket> packets;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    packets.push_back({std::atof(line.substr(0, comma).c_str()), line[comma + 1] == 'K'});
  }
  return packets;
}

double FormatField(const std::string& path, const std::string& field) {
  return std::atof(
      CommandOutput("ffprobe -v error -show_entries format=" + field + " -of csv=p=0 '" + path + "'").c_str());
}

// gst-discoverer's "Duration: 0:00:06.033333333", in seconds; -1 without one.
double GstDuration(const std::string& path) {
  const std::string text = CommandOutput("gst-discoverer-1.0 '" + path + "' 2>&1");
  const size_t at = text.find("Duration: ");
  if (at == std::string::npos) return -1.0;
  int hours = 0, minutes = 0;
  double seconds = 0.0;
  if (std::sscanf(text.c_str() + at + 10, "%d:%d:%lf", &hours, &minutes, &seconds) != 3) return -1.0;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The index of the frame on screen at a time: the last one that began. A
// player may stamp the frame it shows after an accurate seek with the seek
// position rather than the frame's own time.
constexpr double kTimeSlack = 0.001;
size_t FrameAt(const std::vector<VideoPacket>& packets, double time) {
  size_t index = 0;
  while (index + 1 < packets.size() && packets[index + 1].time <= time + kTimeSlack) ++index;
  return index;
}

struct PlayerCase {
  const char* name;
  const char* extension;
  const char* seekSkipReason;  // null: the seek check runs
};

void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }

class PlayerTest : public RecorderTest, public testing::WithParamInterface<PlayerCase> {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    path_ = Path(std::string("player.") + GetParam().extension);
    const Finished run =
        Record({"--video", "testsrc", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--rate",
                std::to_string(kRate), "--audio", "sine", "--seconds", std::to_string(kSeconds), "-q", "-o", path_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    packets_ = VideoPackets(path_);
    ASSERT_GT(packets_.size(), static_cast<size_t>(kSeconds * kRate / 2));
  }

  // The counter of the frame GStreamer shows, checked against the frame at
  // the time it reports; the packet it lands on.
  size_t ExpectGstFrameMatchesItsTime(const GstFrame& frame, int64_t firstCounter, int64_t firstPts,
                                      const std::string& what) {
    EXPECT_EQ(frame.error, "") << what;
    const std::optional<int64_t> counter = ReadPatternCounter(PictureOf(frame));
    const size_t index = FrameAt(packets_, packets_.front().time + static_cast<double>(frame.pts - firstPts) / 1e9);
    EXPECT_TRUE(counter.has_value()) << what << ": no readable counter (a grey or broken picture)";
    EXPECT_EQ(counter.value_or(-1), firstCounter + static_cast<int64_t>(index)) << what;
    return index;
  }

  std::string path_;
  std::vector<VideoPacket> packets_;
};

TEST_P(PlayerTest, GStreamerAndFfmpegPlayItToTheEndWithItsLength) {
  const std::string played =
      CommandOutput("gst-launch-1.0 -q filesrc location='" + path_ +
                    "' ! decodebin name=d d. ! queue ! videoconvert ! fakesink sync=false d. ! queue ! audioconvert ! "
                    "fakesink sync=false >/dev/null 2>&1 && echo played");
  EXPECT_EQ(played, "played\n") << "GStreamer decodes both streams to the end without an error";
  const double length = FormatField(path_, "duration");
  EXPECT_NEAR(length, kSeconds, 0.5);
  EXPECT_NEAR(GstDuration(path_), length, 0.1);
  EXPECT_EQ(CommandOutput("ffmpeg -nostdin -v error -i '" + path_ + "' -f null - 2>&1"), "");
}

TEST_P(PlayerTest, FrameShownAfterASeekIsTheFrameOfItsTime) {
  if (GetParam().seekSkipReason) GTEST_SKIP() << GetParam().seekSkipReason;
  const GstFrame first = ShownFrame(path_);
  ASSERT_EQ(first.error, "");
  const std::optional<int64_t> firstCounter = ReadPatternCounter(PictureOf(first));
  ASSERT_TRUE(firstCounter.has_value()) << "the first frame's counter";

  const double start = FormatField(path_, "start_time");
  for (double seconds : kSeekTimes) {
    const auto position = static_cast<int64_t>(seconds * 1e9);
    const std::string at = " seek to " + std::to_string(seconds) + " s";
    const size_t key = ExpectGstFrameMatchesItsTime(ShownFrame(path_, GstSeek::kKeyUnit, position), *firstCounter,
                                                    first.pts, "GStreamer key-unit" + at);
    EXPECT_TRUE(packets_[key].key) << "a key-unit seek shows a key frame";
    ExpectGstFrameMatchesItsTime(ShownFrame(path_, GstSeek::kAccurate, position), *firstCounter, first.pts,
                                 "GStreamer accurate" + at);

    // ffmpeg's seek shows the first frame at or after the time.
    const std::string grey = CommandOutput("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + path_ +
                                           "' -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(grey.size(), static_cast<size_t>(kWidth * kHeight)) << "ffmpeg" << at;
    const GreyPicture picture{kWidth, kHeight, kWidth, reinterpret_cast<const uint8_t*>(grey.data())};
    size_t expected = 0;
    while (expected + 1 < packets_.size() && packets_[expected].time < start + seconds - 1e-4) ++expected;
    EXPECT_EQ(ReadPatternCounter(picture).value_or(-1), *firstCounter + static_cast<int64_t>(expected))
        << "ffmpeg" << at;
  }
}

// The colour filter converts only tagged pictures; the bars come back as
// the pattern drew them.
TEST_P(PlayerTest, TaggedColoursDecodeBackToThePatternsBars) {
  const std::string rgb =
      CommandOutput("ffmpeg -nostdin -v error -i '" + path_ +
                    "' -frames:v 1 -vf colorspace=all=bt709:format=yuv444p,"
                    "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24 -f rawvideo -");
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth * kHeight * 3)) << "the file's colour tags are not usable";
  struct Bar {
    int index;
    uint8_t r, g, b;
  };
  // The pattern's bars 1 (yellow), 3 (green), 5 (red) and 6 (blue) at 75 %.
  for (const Bar bar : {Bar{1, 191, 191, 0}, Bar{3, 0, 191, 0}, Bar{5, 191, 0, 0}, Bar{6, 0, 0, 191}}) {
    const int x = (2 * bar.index + 1) * kWidth / 16;
    const int y = kHeight / 2 - kHeight / 8;  // below the counter, above the moving box
    const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
    const auto channel = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(rgb[at + i])); };
    EXPECT_NEAR(channel(0), bar.r, 8) << "bar " << bar.index;
    EXPECT_NEAR(channel(1), bar.g, 8) << "bar " << bar.index;
    EXPECT_NEAR(channel(2), bar.b, 8) << "bar " << bar.index;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, PlayerTest,
    testing::Values(PlayerCase{"Matroska", "mkv", nullptr}, PlayerCase{"Mp4", "mp4", nullptr},
                    PlayerCase{"MpegTs", "ts",
                               "MPEG-TS has no index: GStreamer's key-unit seek lands on a broken picture and "
                               "ffmpeg's on the next key frame; to be enabled when the stream gives seeks a key "
                               "frame to land on"}),
    [](const testing::TestParamInfo<PlayerCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelvo::e2e

// HEVC ('C265') and AV1 ('CAV1') recordings in each container that takes
// them: ffmpeg decodes every frame without an error, the first frame
// matches the test pattern, Matroska and MP4 carry an hvcC or av1C record,
// and an HEVC MPEG-TS can be read from a later key frame on because each
// key frame carries the parameter sets.
#include <cstdio>
#include <cstdlib>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "test_pattern.h"

namespace kelvo::e2e {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::vector<uint8_t> PatternFrameZeroRgb() {
  std::vector<uint8_t> bgra(kWidth * kHeight * 4);
  host::TestPattern(kWidth, kHeight).RenderBgra(0, bgra.data(), kWidth * 4);
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_RGB24,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* source[4] = {bgra.data()};
  const int sourceStride[4] = {kWidth * 4};
  uint8_t* destination[4] = {rgb.data()};
  const int destinationStride[4] = {kWidth * 3};
  sws_scale(context, source, sourceStride, 0, kHeight, destination, destinationStride);
  sws_freeContext(context);
  return rgb;
}

// The video stream's codec tag and the first byte of its extradata (1 for
// an hvcC record, 0x81 for av1C, 0 for Annex B), as libavformat reads the file.
struct VideoExtradata {
  std::string tag;
  int firstByte = -1;
};

VideoExtradata ReadVideoExtradata(const std::string& path) {
  VideoExtradata result;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return result;
  avformat_find_stream_info(format, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(tag, p->codec_tag);
    result.tag = tag;
    if (p->extradata_size > 0) result.firstByte = p->extradata[0];
  }
  avformat_close_input(&format);
  return result;
}

struct Container {
  const char* encoder;
  const char* codec;  // libavcodec's name
  const char* extension;
  int extradataFirstByte;
  const char* tag;       // empty: any
  const char* settings;  // what the inspection finds of the encoder's settings text
};

// libx265 3.5 leaves a few of its encoder-open allocations behind at
// x265_encoder_close; under LeakSanitizer the recorder is told they are its.
class HevcRecorderTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    const std::string suppressions = Path("lsan-libx265.txt");
    std::FILE* file = std::fopen(suppressions.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("leak:libx265.so\n", file);
    std::fclose(file);
    const char* saved = std::getenv("LSAN_OPTIONS");
    savedOptions_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  }
  void TearDown() override {
    if (savedOptions_)
      setenv("LSAN_OPTIONS", savedOptions_->c_str(), 1);
    else
      unsetenv("LSAN_OPTIONS");
    RecorderTest::TearDown();
  }

 private:
  std::optional<std::string> savedOptions_;
};

class SoftwareCodecRecording : public HevcRecorderTest, public testing::WithParamInterface<Container> {};

TEST_P(SoftwareCodecRecording, DecodesWithoutErrorsFrameForFrame) {
  const Container& c = GetParam();
  const std::string output = Path(std::string("video.") + c.extension);
  const Finished run = Record({"--encoder", c.encoder, "--size", "320x240", "--rate", "10", "--keyint", "0.5",
                               "--seconds", "1.5", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(std::string("video encoder: ") + c.encoder + " asked for preset default"), std::string::npos)
      << run.out;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr) << media.error;
  EXPECT_EQ(video->codec, c.codec);
  EXPECT_EQ(video->width, kWidth);
  EXPECT_EQ(video->height, kHeight);
  EXPECT_GE(video->stats.count, 10);
  EXPECT_GE(video->keyframes, 2) << "a key frame every half second";
  EXPECT_NE(video->encoderSettings.find(c.settings), std::string::npos) << video->encoderSettings;
  EXPECT_NE(media.FirstOfType("audio"), nullptr);

  // Every packet decodes, and each gives one frame.
  const std::string quoted = "'" + output + "'";
  EXPECT_EQ(CommandOutput("ffmpeg -nostdin -v error -i " + quoted + " -f null - 2>&1; echo end"), "end\n");
  const std::string frames = CommandOutput(
      "ffprobe -v error -select_streams v -count_frames -show_entries "
      "stream=nb_read_frames -of csv=p=0 " +
      quoted);
  EXPECT_EQ(std::atoi(frames.c_str()), video->stats.count) << frames;

  const std::vector<uint8_t> first = FirstFrameRgb(output, kWidth, kHeight);
  ASSERT_FALSE(first.empty());
  EXPECT_GT(Psnr(first, PatternFrameZeroRgb()), 30.0);

  const VideoExtradata extradata = ReadVideoExtradata(output);
  EXPECT_EQ(extradata.firstByte, c.extradataFirstByte) << "1: hvcC, 0x81: av1C, 0: Annex B";
  if (*c.tag) {
    EXPECT_EQ(extradata.tag, c.tag);
  }
}

// libaom writes no settings text: the inspection finds none.
INSTANTIATE_TEST_SUITE_P(Containers, SoftwareCodecRecording,
                         testing::Values(Container{"C265", "hevc", "mkv", 1, "", "keyint=5 bframes=0"},
                                         Container{"C265", "hevc", "mp4", 1, "hvc1", "keyint=5 bframes=0"},
                                         Container{"C265", "hevc", "ts", 0, "", "keyint=5 bframes=0"},
                                         Container{"CAV1", "av1", "mkv", 0x81, "", ""},
                                         Container{"CAV1", "av1", "mp4", 0x81, "av01", ""}),
                         [](const testing::TestParamInfo<Container>& p) {
                           return std::string(p.param.codec) + "_" + p.param.extension;
                         });

// A transport stream is read from where the reader joins: from its second
// key frame on, every frame still decodes.
TEST_F(HevcRecorderTest, TransportStreamDecodesFromALaterKeyFrame) {
  const std::string output = Path("join.ts");
  const Finished run = Record({"--encoder", "C265", "--size", "320x240", "--rate", "10", "--keyint", "0.5", "--seconds",
                               "1.5", "--audio", "none", "-q", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Bytes from the second key frame's packet on: found as the second VPS
  // start code (00 00 01 40 01) in the file, then the TS packet it is in.
  std::FILE* file = std::fopen(output.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  constexpr uint8_t kVps[] = {0, 0, 1, 0x40, 0x01};
  std::vector<size_t> at;
  for (size_t i = 0; i + sizeof kVps <= bytes.size(); ++i) {
    if (std::equal(std::begin(kVps), std::end(kVps), bytes.begin() + static_cast<long>(i))) at.push_back(i);
  }
  ASSERT_GE(at.size(), 2u) << "one VPS per key frame";
  constexpr size_t kTsPacket = 188;
  const size_t cut = at[1] / kTsPacket * kTsPacket;
  const std::string tail = Path("tail.ts");
  file = std::fopen(tail.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data() + cut, 1, bytes.size() - cut, file);
  std::fclose(file);
  EXPECT_EQ(CommandOutput("ffmpeg -nostdin -v error -i '" + tail + "' -f null - 2>&1; echo end"), "end\n");
  const std::string frames = CommandOutput(
      "ffprobe -v error -select_streams v -count_frames -show_entries "
      "stream=nb_read_frames -of csv=p=0 '" +
      tail + "'");
  EXPECT_GE(std::atoi(frames.c_str()), 4) << frames;
}

}  // namespace
}  // namespace kelvo::e2e

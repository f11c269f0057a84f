// Every pixel format of the conversion table recorded through the engine's
// colour-converting source: the first frame that ffmpeg decodes from the
// file matches the test pattern's frame 0 with a PSNR above 35 dB.
#include <filesystem>

extern "C" {
#include <libswscale/swscale.h>
}

#include "kelvo/identifiers.h"
#include "media_inspection.h"
#include "pixel_format.h"
#include "recorder_fixture.h"
#include "test_pattern.h"

namespace kelvo::e2e {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Frame 0 of the pattern as packed RGB at the recorded size.
std::vector<uint8_t> ReferenceRgb(int width, int height) {
  std::vector<uint8_t> bgra(kWidth * kHeight * 4);
  host::TestPattern(kWidth, kHeight).RenderBgra(0, bgra.data(), kWidth * 4);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
  const uint8_t* source[4] = {bgra.data()};
  const int sourceStride[4] = {kWidth * 4};
  uint8_t* destination[4] = {rgb.data()};
  const int destinationStride[4] = {width * 3};
  sws_scale(context, source, sourceStride, 0, kHeight, destination, destinationStride);
  sws_freeContext(context);
  return rgb;
}

class PixelFormatRecording : public RecorderTest, public testing::WithParamInterface<host::PixelFormat> {};

TEST_P(PixelFormatRecording, FirstFrameMatchesThePattern) {
  const std::string fourcc = host::FourccText(GetParam().fourcc);
  const std::string output = Path("format.mkv");
  std::vector<std::string> arguments = {"--video-format",
                                        fourcc,
                                        "--size",
                                        std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                        "--rate",
                                        "10",
                                        "--audio",
                                        "none",
                                        "--seconds",
                                        "1.5",
                                        "-q",
                                        "-o",
                                        output};
  // A YV12 source goes through the converter only when it is cropped; the
  // converter's general path scales the whole picture to the output size,
  // which --scale keeps at the source's, so frame 0 arrives unchanged.
  if (GetParam().fourcc == kelvo::fourcc::kYV12) {
    arguments.insert(arguments.end(), {"--crop", "0,0,317,237", "--scale", "320x240"});
  }
  const Finished run = Record(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr) << media.error;
  EXPECT_EQ(video->codec, "h264");
  const int width = kWidth;
  const int height = kHeight;
  ASSERT_EQ(video->width, width);
  ASSERT_EQ(video->height, height);
  EXPECT_GE(video->stats.count, 10);

  const std::vector<uint8_t> decoded = FirstFrameRgb(output, width, height);
  ASSERT_FALSE(decoded.empty());
  EXPECT_GT(Psnr(decoded, ReferenceRgb(width, height)), 35.0) << fourcc;

  // The engine's log shows the conversion from this format.
  const std::string log = ReadFile(output + ".log");
  EXPECT_NE(log.find("ColorConvert src:" + fourcc.substr(0, fourcc.find_last_not_of(' ') + 1)), std::string::npos)
      << "no conversion from " << fourcc << " in the log";
}

INSTANTIATE_TEST_SUITE_P(ConversionTable, PixelFormatRecording, testing::ValuesIn(host::ConversionTableFormats()),
                         [](const testing::TestParamInfo<host::PixelFormat>& param) {
                           std::string name = host::FourccText(param.param.fourcc);
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name + (param.param.fourcc == kelvo::MakeFourcc("yuv2") ? "_lower" : "");
                         });

}  // namespace
}  // namespace kelvo::e2e

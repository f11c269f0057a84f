// The hardware encoders' path as far as it runs without a device: the
// host's settings as libavcodec's encoder context takes them, the VA-API
// pool of device frames, the copy of a picture into the upload frame (NV12
// for VA-API and QSV, planar for the others), and the VA-API device that
// cannot be opened here failing with its reason in the log.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <string>

#include "copy_into_frame.h"
#include "encoder_run.h"
#include "hardware_candidates.h"
#include "hardware_settings.h"
#include "kelvo/identifiers.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

using encoders::CandidatesFor;
using encoders::HardwareCandidate;
using encoders::VideoSettings;

const HardwareCandidate& Candidate(uint32_t code, const char* name) {
  for (const HardwareCandidate& candidate : CandidatesFor(code)) {
    if (std::string(candidate.encoderName) == name) return candidate;
  }
  static const HardwareCandidate none{"none", AV_HWDEVICE_TYPE_NONE, AV_PIX_FMT_NONE};
  ADD_FAILURE() << name << " does not serve this code";
  return none;
}

TEST(HardwareSettings, TheHostsSettingsReachTheEncoderContext) {
  const struct {
    const char* name;
    uint32_t code;
    const char* encoder;
    VideoSettings settings;
    AVPixelFormat pixelFormat;
    int64_t bitRate, maxRate, buffer;
  } cases[] = {
      {"VA-API, quality",
       fourcc::kE264,
       "h264_vaapi",
       {1920, 1080, 30, 1, 0, 90, 0, -1.0f, 0, 0},
       AV_PIX_FMT_NV12,
       0,
       0,
       0},
      {"VA-API, a rate capped at itself",
       fourcc::kE264,
       "h264_vaapi",
       {1280, 720, 30000, 1001, 4000000, 60, 0, -1.0f, 0, 0},
       AV_PIX_FMT_NV12,
       4000000,
       4000000,
       4000000},
      {"VA-API, the host's cap and buffer",
       fourcc::kIntelH264,
       "h264_vaapi",
       {640, 480, 25, 1, 2000000, 75, 0, -1.0f, 3000, 6000},
       AV_PIX_FMT_NV12,
       2000000,
       3000000,
       6000000},
      {"NVENC, planar input",
       fourcc::kNvidiaH264,
       "h264_nvenc",
       {320, 240, 60, 1, 1000000, 180, 0, -1.0f, 1000, 1000},
       AV_PIX_FMT_YUV420P,
       1000000,
       1000000,
       1000000},
      {"QSV, NV12 in system memory",
       fourcc::kIntelH264,
       "h264_qsv",
       {800, 600, 10, 1, 0, 30, 0, -1.0f, 0, 0},
       AV_PIX_FMT_NV12,
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AVCodecContext context{};
    context.max_b_frames = 3;
    encoders::ApplyHardwareSettings(c.settings, Candidate(c.code, c.encoder), context);
    EXPECT_EQ(context.width, c.settings.width);
    EXPECT_EQ(context.height, c.settings.height);
    EXPECT_EQ(context.time_base.num, c.settings.frameRateDen);
    EXPECT_EQ(context.time_base.den, c.settings.frameRateNum);
    EXPECT_EQ(context.framerate.num, c.settings.frameRateNum);
    EXPECT_EQ(context.framerate.den, c.settings.frameRateDen);
    EXPECT_EQ(context.gop_size, c.settings.keyframeInterval);
    EXPECT_EQ(context.max_b_frames, 0) << "packets leave in input order";
    EXPECT_EQ(context.pix_fmt, c.pixelFormat);
    EXPECT_TRUE(context.flags & AV_CODEC_FLAG_GLOBAL_HEADER) << "SPS and PPS for the codec header";
    EXPECT_EQ(context.bit_rate, c.bitRate);
    EXPECT_EQ(context.rc_max_rate, c.maxRate);
    EXPECT_EQ(context.rc_buffer_size, c.buffer);
  }
}

TEST(HardwareSettings, VaapiPicturesAreUploadedIntoAPoolOfNv12Surfaces) {
  const VideoSettings settings{1280, 720, 30, 1, 0, 90, 0, -1.0f, 0, 0};
  AVHWFramesContext pool{};
  encoders::DescribeDevicePool(settings, Candidate(fourcc::kE264, "h264_vaapi"), pool);
  EXPECT_EQ(pool.format, AV_PIX_FMT_VAAPI);
  EXPECT_EQ(pool.sw_format, AV_PIX_FMT_NV12);
  EXPECT_EQ(pool.width, 1280);
  EXPECT_EQ(pool.height, 720);
  EXPECT_EQ(pool.initial_pool_size, encoders::kDevicePoolFrames);
}

// The upload frame of each candidate layout holds the picture exactly:
// luma row by row, chroma planar or interleaved U, V; padded source rows
// and frame rows of their own alignment.
TEST(HardwareSettings, APictureIsCopiedIntoTheUploadFrameOfEachLayout) {
  const struct {
    AVPixelFormat format;
    int32_t width, height, padding;
  } cases[] = {
      {AV_PIX_FMT_NV12, 64, 48, 0},
      {AV_PIX_FMT_NV12, 66, 34, 12},
      {AV_PIX_FMT_YUV420P, 66, 34, 12},
      {AV_PIX_FMT_YUV420P, 320, 240, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    ScreenPicture picture(c.width, c.height, c.padding);
    const FrameRecord& record = picture.Draw(3);
    AVFrame* frame = av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    frame->format = c.format;
    frame->width = c.width;
    frame->height = c.height;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    ASSERT_TRUE(encoders::CopyIntoFrame(record, *frame));
    const std::vector<uint8_t> y = picture.Plane(0), u = picture.Plane(1), v = picture.Plane(2);
    const int chromaWidth = (c.width + 1) / 2;
    const int chromaHeight = (c.height + 1) / 2;
    int wrong = 0;
    for (int row = 0; row < c.height; ++row) {
      for (int x = 0; x < c.width; ++x) wrong += frame->data[0][row * frame->linesize[0] + x] != y[row * c.width + x];
    }
    for (int row = 0; row < chromaHeight; ++row) {
      for (int x = 0; x < chromaWidth; ++x) {
        const size_t at = static_cast<size_t>(row * chromaWidth + x);
        if (c.format == AV_PIX_FMT_NV12) {
          wrong += frame->data[1][row * frame->linesize[1] + 2 * x] != u[at];
          wrong += frame->data[1][row * frame->linesize[1] + 2 * x + 1] != v[at];
        } else {
          wrong += frame->data[1][row * frame->linesize[1] + x] != u[at];
          wrong += frame->data[2][row * frame->linesize[2] + x] != v[at];
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "samples that differ from the picture";
    av_frame_free(&frame);
  }
  AVFrame* rgb = av_frame_alloc();
  ASSERT_NE(rgb, nullptr);
  rgb->format = AV_PIX_FMT_RGB24;
  ScreenPicture picture(16, 16);
  EXPECT_FALSE(encoders::CopyIntoFrame(picture.Draw(0), *rgb)) << "a layout no candidate takes";
  av_frame_free(&rgb);
}

// Where libavutil cannot open a VA-API device (no render node), the
// encoder says so with libavutil's own reason and the code falls back.
TEST(HardwareSettings, WithoutARenderNodeTheVaapiCandidateSaysWhy) {
  AVBufferRef* device = nullptr;
  const int created = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
  if (created >= 0) {
    av_buffer_unref(&device);
    GTEST_SKIP() << "this machine has a VA-API device: the encoder tests run it";
  }
  const PluginLibrary library("HardwareEncoder.dll");
  const EncoderInfo* info = library.Find(fourcc::kE264);
  ASSERT_NE(info, nullptr);
  LogCapture log;
  EncoderParams params = VideoParams(320, 240, 30.0, 1'000'000, 0);
  params.video.fourcc = fourcc::kE264;
  EncoderHandle encoder(*info, fourcc::kE264, params);
  EXPECT_EQ(encoder.get(), nullptr);
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(created, reason, sizeof reason);
  // A libavcodec built without VA-API (the Windows one) has no such encoder at all.
  const std::string expected = avcodec_find_encoder_by_name("h264_vaapi") ? std::string("no vaapi device: ") + reason
                                                                          : std::string("not part of this libavcodec");
  EXPECT_TRUE(log.Contains("E264: h264_vaapi unavailable: " + expected)) << log.Added();
}

}  // namespace
}  // namespace kelvo::test

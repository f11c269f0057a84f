// The libx264 settings 'C264' sizes for the job: frame threads and
// look-ahead from the picture size, the frame rate, the processor count and
// the preset's speed, and the per-thread pixel rate of each preset.
#include <gtest/gtest.h>

// clang-format off
#include <cstdint>
#include <x264.h>
// clang-format on

#include "x264_settings.h"

namespace kelvo::test {
namespace {

using encoders::C264PixelsPerFrameThread;
using encoders::kC264PixelsPerFrameThread;
using encoders::LimitX264Delay;

TEST(X264Settings, EachPresetGetsAPixelRatePerFrameThreadByItsSpeed) {
  const struct {
    const char* preset;
    double perThread;
  } cases[] = {
      {"ultrafast", 2.0 * kC264PixelsPerFrameThread}, {"veryfast", kC264PixelsPerFrameThread},
      {"medium", 0.35 * kC264PixelsPerFrameThread},   {"placebo", 0.35 * kC264PixelsPerFrameThread},
      {nullptr, 0.35 * kC264PixelsPerFrameThread},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(C264PixelsPerFrameThread(c.preset), c.perThread) << (c.preset ? c.preset : "(none)");
  }
  // Faster presets, more pixels per thread.
  const char* const order[] = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"};
  for (size_t i = 1; i < std::size(order); ++i) {
    EXPECT_GT(C264PixelsPerFrameThread(order[i - 1]), C264PixelsPerFrameThread(order[i])) << order[i];
  }
}

TEST(X264Settings, FrameThreadsFollowThePictureRateAndThePresetsSpeed) {
  const struct {
    int width, height;
    double rate;
    unsigned processors;
    const char* preset;
    int threads, lookahead;
  } cases[] = {
      {1920, 1080, 30, 16, "veryfast", 2, 5},   // two threads' worth; the rest of 0.2 s is look-ahead
      {1920, 1080, 30, 16, "ultrafast", 2, 0},  // never fewer than two; ultrafast has no look-ahead
      {3840, 2160, 30, 16, "ultrafast", 3, 0},  // a 4K picture rate that ultrafast encodes with three
      {3840, 2160, 30, 16, "veryfast", 5, 2},   // five wanted; 0.2 s leaves two frames of look-ahead
      {3840, 2160, 60, 16, "ultrafast", 5, 0},
      {3840, 2160, 60, 2, "ultrafast", 3, 0},   // no more than one and a half per processor
      {3840, 2160, 60, 16, "veryfast", 10, 3},  // ten of the thirteen that 0.2 s at 60 fps holds
      {3840, 2160, 30, 16, "medium", 7, 0},     // fourteen wanted, but 0.2 s holds seven
      {1920, 1080, 30, 16, "medium", 4, 3},     // a slow preset gets the threads it needs
      {1280, 720, 60, 16, "fast", 3, 10},
  };
  for (const auto& c : cases) {
    x264_param_t params;
    ASSERT_EQ(x264_param_default_preset(&params, c.preset, "stillimage"), 0) << c.preset;
    params.i_width = c.width;
    params.i_height = c.height;
    LimitX264Delay(c.rate, c.processors, C264PixelsPerFrameThread(c.preset), params);
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                             std::to_string(static_cast<int>(c.rate)) + " " + c.preset + " on " +
                             std::to_string(c.processors);
    EXPECT_EQ(params.i_threads, c.threads) << name;
    EXPECT_EQ(params.rc.i_lookahead, c.lookahead) << name;
    EXPECT_EQ(params.i_sync_lookahead, 0) << name;
    EXPECT_EQ(params.b_sliced_threads, 0) << name;
  }
}

}  // namespace
}  // namespace kelvo::test

// The screen stream over a grabber: each sample is the newest grab as a
// top-down 32-bit bitmap of the screen's size; a failed grab repeats the
// last picture (and gives none before the first); a stop ends delivery;
// every delivered frame is counted in the stream's statistics.
#include "screen_grab_stream.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "fake_clock.h"

namespace kelvo::host {
namespace {

constexpr int kWidth = 4;
constexpr int kHeight = 2;

// Hands out the queued fills (every byte one value) in turn; 0 is a failed grab.
class QueuedGrabber final : public ScreenGrabber {
 public:
  explicit QueuedGrabber(std::deque<uint8_t> fills) : fills_(std::move(fills)) {}
  std::string Method() const override { return "queued"; }
  int Width() const override { return kWidth; }
  int Height() const override { return kHeight; }
  const uint8_t* Grab() override {
    const uint8_t fill = fills_.empty() ? 0 : fills_.front();
    if (!fills_.empty()) fills_.pop_front();
    if (fill == 0) return nullptr;
    // A fresh buffer each time: the stream must not keep the grabber's pointer.
    pixels_.assign(kWidth * kHeight * 4, fill);
    return pixels_.data();
  }

 private:
  std::deque<uint8_t> fills_;
  std::vector<uint8_t> pixels_;
};

// The first byte of each sample the stream gives, -1 for none.
std::vector<int> FirstBytes(ScreenGrabStream& stream, int samples) {
  std::vector<int> firsts;
  for (int i = 0; i < samples; ++i) {
    SampleRecord* sample = nullptr;
    EXPECT_EQ(stream.GetSample(&sample), S_OK);
    if (!sample) {
      firsts.push_back(-1);
      continue;
    }
    EXPECT_EQ(sample->bitmap.header.width, kWidth);
    EXPECT_EQ(sample->bitmap.header.height, kHeight);
    EXPECT_EQ(sample->bitmap.header.bitCount, 32);
    EXPECT_EQ(sample->bitmap.header.sizeImage, static_cast<uint32_t>(kWidth * kHeight * 4));
    firsts.push_back(sample->bitmap.pixels[kWidth * kHeight * 4 - 1]);
    stream.ReleaseSample(sample);
  }
  return firsts;
}

TEST(ScreenGrabStream, GivesTheNewestGrabAndRepeatsItWhenAGrabFails) {
  const struct {
    const char* name;
    std::deque<uint8_t> fills;
    std::vector<int> expected;
    int64_t frames;
  } cases[] = {
      {"every grab succeeds", {7, 8, 9}, {7, 8, 9}, 3},
      {"a failed grab repeats the last picture", {7, 0, 0, 9}, {7, 7, 7, 9}, 4},
      {"nothing before the first picture", {0, 0, 5}, {-1, -1, 5}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stats = std::make_shared<FrameStats>();
    FakeClock clock;
    auto stream = ScreenGrabStream::Create(std::make_unique<QueuedGrabber>(c.fills), stats, clock.Fn());
    EXPECT_EQ(FirstBytes(*stream.Get(), static_cast<int>(c.expected.size())), c.expected);
    EXPECT_EQ(stats->Read().frames, c.frames);
  }
}

TEST(ScreenGrabStream, DescribesTheScreenAndStopsDelivering) {
  auto stream = ScreenGrabStream::Create(std::make_unique<QueuedGrabber>(std::deque<uint8_t>{3, 4}), nullptr);
  StreamInfo info{};
  ASSERT_EQ(stream->GetInfo(&info), S_OK);
  EXPECT_EQ(info.streamType, kStreamTypeVideo);
  EXPECT_EQ(info.fourcc, MakeFourcc("ARGB"));
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  EXPECT_EQ(FirstBytes(*stream.Get(), 1), std::vector<int>{3});
  EXPECT_EQ(stream->Control(control::kStopDelivering, nullptr), S_OK);
  SampleRecord* sample = nullptr;
  EXPECT_EQ(stream->GetSample(&sample), E_FAIL);
  EXPECT_EQ(sample, nullptr);
}

}  // namespace
}  // namespace kelvo::host

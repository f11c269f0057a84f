// The hand-out that the screen streams share: each pulled picture becomes
// the one sample, a 32-bit bitmap of the picture's own size over its own
// pixels, counted in the statistics; a pull with nothing gives no sample;
// the cursor lands where the picture lies on the screen; after the stop
// nothing is pulled; the stream describes itself by its own size.
#include "screen_stream.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "fake_clock.h"
#include "host_ref.h"
#include "stream_id_expectations.h"

namespace kelvo::host {
namespace {

// No scripted picture is 6x4, so a description taken from a picture instead of from Width() and
// Height() would show.
constexpr int kDescribedWidth = 6;
constexpr int kDescribedHeight = 4;

// One pull of the script: a picture of this size and place, every byte `fill`; fill 0 pulls nothing.
struct ScriptedPull {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  // Zero is the default, so a bare {} in a script stands for a pull that gives nothing.
  uint8_t fill = 0;
};

// Stands in for a real screen: the base class calls Pull() for each sample, and this class answers
// from the front of the script. The destructor is private, so instances live on the heap behind a
// Ref, as MakeScreen() builds them.
class ScriptedScreen final : public ScreenStream {
 public:
  ScriptedScreen(std::deque<ScriptedPull> script, std::shared_ptr<FrameStats> stats, ClockFn clock)
      : ScreenStream(std::move(stats), std::move(clock)), script_(std::move(script)) {}
  using ScreenStream::DrawCursor;

  int Width() const override { return kDescribedWidth; }
  int Height() const override { return kDescribedHeight; }
  int Pulls() const { return pulls_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  ~ScriptedScreen() override = default;
  std::optional<Picture> Pull() override {
    // Counted before the script is looked at, so pulls that give nothing count too. An exhausted
    // script behaves like an endless run of empty pulls.
    ++pulls_;
    const ScriptedPull next = script_.empty() ? ScriptedPull{} : script_.front();
    if (!script_.empty()) script_.pop_front();
    if (next.fill == 0) return std::nullopt;
    // The picture only points into pixels_, so the next pull that gives a picture overwrites or
    // reallocates what an earlier sample shows. A 4x2 picture takes 32 bytes.
    pixels_.assign(static_cast<size_t>(next.width) * next.height * 4, next.fill);
    return Picture{
        .pixels = pixels_.data(), .width = next.width, .height = next.height, .left = next.left, .top = next.top};
  }

  std::deque<ScriptedPull> script_;
  std::vector<uint8_t> pixels_;
  int pulls_ = 0;
};

Ref<ScriptedScreen> MakeScreen(std::deque<ScriptedPull> script, std::shared_ptr<FrameStats> stats = nullptr,
                               ClockFn clock = SystemClock()) {
  return Ref<ScriptedScreen>::Adopt(new ScriptedScreen(std::move(script), std::move(stats), std::move(clock)));
}

TEST(ScreenStream, HandsOutEachPulledPictureAsABitmapOfItsSize) {
  // MakeScreen() takes the script by value, so this copy stays whole for the loop below to compare
  // against.
  const std::deque<ScriptedPull> script = {{4, 2, 0, 0, 7}, {}, {2, 3, 10, 20, 9}, {}};
  auto stats = std::make_shared<FrameStats>();
  FakeClock clock;
  auto screen = MakeScreen(script, stats, clock.Fn());
  int64_t handedOut = 0;
  for (const ScriptedPull& pull : script) {
    SCOPED_TRACE(static_cast<int>(pull.fill));
    SampleRecord* sample = nullptr;
    ASSERT_EQ(screen->GetSample(&sample), S_OK);
    // A pull with nothing is not an error: the call still returns S_OK, and only the null sample
    // tells the caller there is no frame.
    if (pull.fill == 0) {
      EXPECT_EQ(sample, nullptr);
      continue;
    }
    ++handedOut;
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->bitmap.header.width, pull.width);
    EXPECT_EQ(sample->bitmap.header.height, pull.height);
    EXPECT_EQ(sample->bitmap.header.bitCount, 32);
    EXPECT_EQ(sample->bitmap.header.sizeImage, static_cast<uint32_t>(pull.width * pull.height * 4));
    // The same address, not just equal bytes: the picture is handed out without a copy. The next
    // line reads the last byte that sizeImage covers, index 31 for the 4x2 picture.
    EXPECT_EQ(sample->bitmap.pixels, screen->Pixels().data());
    EXPECT_EQ(sample->bitmap.pixels[pull.width * pull.height * 4 - 1], pull.fill);
    EXPECT_EQ(screen->ReleaseSample(sample), S_OK);
    EXPECT_EQ(stats->Read().frames, handedOut);
    clock.Advance(33000000);
  }
  EXPECT_EQ(screen->Pulls(), static_cast<int>(script.size()));
  EXPECT_EQ(screen->GetSample(nullptr), E_POINTER);
}

TEST(ScreenStream, DrawsTheCursorWhereThePictureLiesOnTheScreen) {
  // An opaque one-pixel cursor at (12, 21) of the screen.
  CursorShape shape;
  shape.width = shape.height = 1;
  // With alpha 255 the cursor replaces the pixel completely, so the 200s of the picture become
  // exactly 1, 2 and 3.
  shape.bgra = {1, 2, 3, 255};
  CursorState state;
  state.x = 12;
  state.y = 21;
  // The changed pixel is the cursor's screen position less the picture's: 12 - 10 = 2 and 21 - 20
  // = 1 in the first case, 12 - 11 = 1 and 21 - 18 = 3 in the second. With the picture at 0,0 the
  // cursor falls outside its 4x4 pixels.
  const struct {
    const char* name;
    bool overlay;
    int left;
    int top;
    int changedX;  // -1: no pixel changes
    int changedY;
  } cases[] = {
      {"at the screen's origin", true, 10, 20, 2, 1},
      {"a part further in", true, 11, 18, 1, 3},
      {"the cursor outside the picture", true, 0, 0, -1, -1},
      {"no overlay given", false, 10, 20, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kSide = 4;
    auto screen = MakeScreen({{kSide, kSide, c.left, c.top, 200}});
    if (c.overlay) {
      auto overlay = std::make_shared<CursorOverlay>();
      overlay->SetShape(shape);
      overlay->SetState(state);
      screen->DrawCursor(overlay);
    }
    SampleRecord* sample = nullptr;
    ASSERT_EQ(screen->GetSample(&sample), S_OK);
    ASSERT_NE(sample, nullptr);
    // All 16 pixels are checked, so a cursor drawn in the wrong place or spilling over its
    // neighbours fails as well as a missing one.
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const uint8_t* pixel = sample->bitmap.pixels + (y * kSide + x) * 4;
        const bool cursor = x == c.changedX && y == c.changedY;
        EXPECT_EQ(pixel[0], cursor ? 1 : 200) << x << "," << y;
        EXPECT_EQ(pixel[2], cursor ? 3 : 200) << x << "," << y;
      }
    }
  }
}

TEST(ScreenStream, StopsPullingAtTheStopAndCountsLateFramesAtTheGivenRate) {
  auto stats = std::make_shared<FrameStats>();
  FakeClock clock;
  // Three pictures are scripted but only two are pulled. The third is still waiting at the stop,
  // so the refusal there cannot come from the script running out.
  auto screen = MakeScreen({{2, 2, 0, 0, 5}, {2, 2, 0, 0, 6}, {2, 2, 0, 0, 7}}, stats, clock.Fn());
  double rate = 10.0;  // 100 ms a frame
  ASSERT_EQ(screen->Control(control::kFrameRate, &rate), S_OK);
  SampleRecord* sample = nullptr;
  ASSERT_EQ(screen->GetSample(&sample), S_OK);
  clock.Advance(200000000);  // twice the interval: late
  ASSERT_EQ(screen->GetSample(&sample), S_OK);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(stats->Read().frames, 2);
  EXPECT_EQ(stats->Read().late, 1);

  ASSERT_EQ(screen->Control(control::kStopDelivering, nullptr), S_OK);
  // The variable still holds the second frame's record at this point, so the null check below
  // shows that the failing call clears it.
  EXPECT_EQ(screen->GetSample(&sample), E_FAIL);
  EXPECT_EQ(sample, nullptr);
  EXPECT_EQ(screen->Pulls(), 2);
  EXPECT_EQ(stats->Read().frames, 2);
}

TEST(ScreenStream, DescribesItselfByItsOwnSizeAndAnswersOnlyTheStreamId) {
  auto screen = MakeScreen({{2, 2, 0, 0, 5}});
  StreamInfo info{};
  // Asked before any sample is pulled: the description does not depend on a first picture having
  // arrived.
  ASSERT_EQ(screen->GetInfo(&info), S_OK);
  EXPECT_EQ(info.streamType, kStreamTypeVideo);
  EXPECT_EQ(info.fourcc, MakeFourcc("ARGB"));
  EXPECT_EQ(info.width, kDescribedWidth);
  EXPECT_EQ(info.height, kDescribedHeight);
  EXPECT_EQ(info.referenceWidth, kDescribedWidth);
  EXPECT_EQ(info.referenceHeight, kDescribedHeight);
  EXPECT_EQ(screen->GetInfo(nullptr), E_POINTER);

  ExpectAnswersOnlyTheStreamId(*screen.Get(), 0);
}

}  // namespace
}  // namespace kelvo::host

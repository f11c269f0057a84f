// CVideoCaptureEncoder's worker: time stamps from the clock with 0 for the
// first frame, durations from the pacing, the copy and direct paths, a
// source without frames, packets matched to frames by order, the codec
// header handed over while incomplete, the end-of-stream drain, pauses cut
// out without a burst of frames, unusable frame rates, and Init's results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "filter_rig.h"
#include "filters/video_capture_encoder.h"
#include "plugin_fixture.h"
#include "runtime/clock.h"
#include "streams/recording_muxer_stream.h"
#include "streams/video_frame_source.h"
#include "support/log_capture.h"
#include "video_rig.h"

namespace {

using kelvo::FrameRecord;
using kelvo::filters::kVideoInitFailed;
using kelvo::runtime::BaseThread;
using kelvo::test::PluginFixture;
using kelvo::test::VideoRig;
using kelvo::test::WaitUntil;
namespace fourcc = kelvo::fourcc;

// A whole interval at 30 frames per second in units of 100 ns: 33333333 / 100.
constexpr int32_t kFullDuration30 = 333333;

class VideoCaptureEncoderTest : public testing::Test {
 protected:
  // The doubles' counts carry over from one rig to the next, so each test starts them from zero.
  void SetUp() override { kelvo::test::ResetAllDoubleStats(); }
};

bool AllBytes(const uint8_t* plane, size_t count, uint8_t value) {
  return std::all_of(plane, plane + count, [&](uint8_t byte) { return byte == value; });
}

TEST_F(VideoCaptureEncoderTest, FirstFrameIsStampedZeroAndAMissingFrameWaitsAnInterval) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  VideoRig rig("C264", 30.0);
  rig.source->SetAvailable(false);
  rig.InitAndStart();
  const uint64_t begin = kelvo::runtime::GetNanoTime();
  kelvo::test::SleepMs(200);
  // The count is read before the elapsed time, so on a slow machine the time still covers the
  // count. 200 ms give 200000000 / 33333333 = 6, and the 2 on top leave room for requests at the
  // edges: up to 8.
  const int32_t emptyRequests = rig.source->Requests();
  const uint64_t elapsed = kelvo::runtime::GetNanoTime() - begin;
  rig.source->SetAvailable(true);
  ASSERT_TRUE(rig.source->WaitForFrames(3, kelvo::test::kPatienceMs));
  rig.ref->Stop();

  EXPECT_GE(emptyRequests, 1);
  EXPECT_LE(emptyRequests, static_cast<int32_t>(elapsed / 33333333u) + 2) << "one request per interval";
  EXPECT_GE(rig.source->NullReleases(), emptyRequests) << "each empty answer is given back as null";
  const auto samples = rig.muxer->Samples();
  ASSERT_GE(samples.size(), 3u);
  EXPECT_EQ(samples[0].presentationTime, 0) << "the first frame carries 0, though it came late";
  // 2000000 units of 100 ns are the 200 ms slept before the source had a frame. The first frame's
  // 0 therefore doesn't shift the later ones.
  EXPECT_GE(samples[1].presentationTime, 2000000) << "later frames carry the time since the start";
  for (const auto& sample : samples) {
    EXPECT_EQ(sample.decodeTime, sample.presentationTime);
    EXPECT_EQ(sample.duration, 0) << "packets carry no duration";
    EXPECT_EQ(sample.extra, 0);
  }
}

TEST_F(VideoCaptureEncoderTest, DirectPathWritesTimesAndDurationIntoTheSourcesFrame) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  VideoRig rig("C264", 30.0);
  rig.InitAndStart();
  ASSERT_TRUE(rig.source->WaitForFrames(8, kelvo::test::kPatienceMs));
  rig.ref->Stop();

  const auto released = rig.source->Released();
  const auto samples = rig.muxer->Samples();
  ASSERT_GE(released.size(), 8u);
  ASSERT_EQ(samples.size(), released.size()) << "one packet per frame";
  EXPECT_EQ(released[0].duration, kFullDuration30) << "the first step is a whole interval";
  size_t full = 0;
  for (size_t i = 0; i < released.size(); ++i) {
    EXPECT_EQ(released[i].frame, rig.source->DefaultFrame()) << "the source's own frame, given back";
    EXPECT_EQ(samples[i].presentationTime, released[i].presentationTime) << i;
    // The time in the payload tells which input the packet was made from, so a right stamp on
    // another frame's packet would fail here.
    EXPECT_EQ(kelvo::test::PayloadTime(samples[i]), released[i].presentationTime) << "the packet of frame " << i;
    EXPECT_GE(released[i].duration, 0);
    EXPECT_LE(released[i].duration, kFullDuration30);
    if (released[i].duration == kFullDuration30) ++full;
    if (i > 0) {
      EXPECT_GT(released[i].presentationTime, released[i - 1].presentationTime);
    }
  }
  // Half is enough because a busy machine may make some frames late, which shortens their
  // durations: of 8 frames, 4 must be whole.
  EXPECT_GE(full * 2, released.size()) << "a worker that keeps up gives whole durations";
}

TEST_F(VideoCaptureEncoderTest, CopyPathCopiesOnlyFramesOfTheEncodersKindAndSize) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"H264"}}});
  VideoRig rig("H264", 100.0);
  constexpr int32_t kWidth = VideoRig::kWidth;
  constexpr int32_t kHeight = VideoRig::kHeight;
  // The two unfitting frames have other plane values, so a copy taken from either would show in
  // the own frame. The third has the right size and is refused for its kind alone.
  FrameRecord* fitting = rig.AddPaintedFrame(kWidth, kHeight, 50, 60, 70);
  FrameRecord* wrongSize = rig.AddPaintedFrame(kWidth / 2, kHeight, 99, 99, 99);
  FrameRecord* bitmap = rig.AddPaintedFrame(kWidth, kHeight, 98, 98, 98);
  bitmap->formatKind = kelvo::kFormatKindBitmap;
  // With its default frame unavailable, the source hands out the three queued offers and nothing
  // more, which makes the exact counts below possible.
  rig.source->SetAvailable(false);
  rig.source->QueueOffers({fitting, wrongSize, bitmap});
  rig.InitAndStart();
  ASSERT_TRUE(rig.source->WaitForFrames(3, kelvo::test::kPatienceMs));
  rig.ref->Stop();

  const FrameRecord* own = rig.filter->OwnFrame();
  ASSERT_NE(own, nullptr);
  const size_t luma = static_cast<size_t>(kWidth) * kHeight;
  const size_t chroma = static_cast<size_t>((kWidth + 1) / 2) * ((kHeight + 1) / 2);
  EXPECT_TRUE(AllBytes(own->planar.planes[0], luma, 50)) << "the last fitting picture stays";
  EXPECT_TRUE(AllBytes(own->planar.planes[1], chroma, 60));
  EXPECT_TRUE(AllBytes(own->planar.planes[2], chroma, 70));
  EXPECT_EQ(kelvo::test::ReadDoubleStats(kelvo::test::kNoHeaderDouble)->encodeCalls, 3)
      << "the previous picture is encoded again for each unfitting frame";
  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 3u);
  for (const auto& released : rig.source->Released()) {
    EXPECT_EQ(released.presentationTime, kelvo::kTimeNotSet) << "the copy path leaves the source's frame alone";
  }
  EXPECT_EQ(samples[0].presentationTime, 0);
  EXPECT_GT(samples[2].presentationTime, samples[1].presentationTime);
}

struct DrainCase {
  const char* code;
  bool drains;
  bool ownFrameMarked;
};

TEST_F(VideoCaptureEncoderTest, HeldBackPacketsKeepTheirFramesTimesAndOnlyC264AndHardwareAreDrained) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264", "E264", "H264"}}});
  constexpr int32_t kHoldBack = 3;
  // The same double stands behind all three codes, so the differences come from how the filter
  // treats the code. 'C264' and 'E264' both end with all packets, but only 'C264' marks the own
  // frame, and 'H264' leaves out what is held back.
  const DrainCase cases[] = {{"C264", true, true}, {"E264", true, false}, {"H264", false, false}};
  for (const DrainCase& c : cases) {
    // All cases read the counts of one double, so they start again for each.
    kelvo::test::ResetAllDoubleStats();
    VideoRig rig(c.code, 200.0, kHoldBack);
    rig.InitAndStart();
    ASSERT_TRUE(rig.source->WaitForFrames(kHoldBack + 3, kelvo::test::kPatienceMs)) << c.code;
    rig.ref->Stop();

    const int32_t frames = rig.source->FramesHandedOut();
    const auto samples = rig.muxer->Samples();
    const auto stats = kelvo::test::ReadDoubleStats(kelvo::test::kNoHeaderDouble);
    ASSERT_TRUE(stats);
    // With 6 frames and 3 held back, a drained encoder gives 6 packets and 'H264' gives 3.
    EXPECT_EQ(static_cast<int32_t>(samples.size()), c.drains ? frames : frames - kHoldBack) << c.code;
    ASSERT_GE(stats->inputTimeCount, static_cast<int32_t>(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) {
      // An encoder that holds back 3 gives its first packet only after later frames went in, so
      // the packet must take the oldest waiting time, not the newest.
      EXPECT_EQ(samples[i].presentationTime, stats->inputTimes[i])
          << c.code << ": packet " << i << " has frame " << i << "'s time";
      EXPECT_EQ(kelvo::test::PayloadTime(samples[i]), stats->inputTimes[i]) << c.code;
    }
    EXPECT_EQ(stats->drainCalls > 0, std::string(c.code) == "E264") << c.code << ": hardware drains with a null input";
    EXPECT_EQ(rig.filter->OwnFrame()->duration == kelvo::filters::kDrainInputDuration, c.ownFrameMarked)
        << c.code << ": 'C264' drains with the own frame marked -101";
  }
}

TEST_F(VideoCaptureEncoderTest, DrainBringsOutAtMostOneHundredPackets) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"E264"}}});
  constexpr int32_t kHoldBack = 150;
  VideoRig rig("E264", 2000.0, kHoldBack);
  rig.InitAndStart();
  // The frame interval rule takes a rate above 1000 as 30 frames per second, at which 160 frames
  // need over five seconds, so the wait must allow for that.
  ASSERT_TRUE(rig.source->WaitForFrames(kHoldBack + 10, 30000));
  rig.ref->Stop();
  const int32_t frames = rig.source->FramesHandedOut();
  // With 160 frames, 10 packets come out while the worker runs and 100 in the drain, so 110 reach
  // the muxer and 50 stay behind. The drain stops at its limit even though the encoder still has
  // packets.
  EXPECT_EQ(static_cast<int32_t>(rig.muxer->SampleCount()), frames - kHoldBack + kelvo::filters::kMaxDrainPasses);
  EXPECT_EQ(kelvo::test::ReadDoubleStats(kelvo::test::kNoHeaderDouble)->drainCalls, kelvo::filters::kMaxDrainPasses);
}

struct HeaderCase {
  const char* file;
  bool handedBeforeEveryPacket;
  int32_t kind;
};

TEST_F(VideoCaptureEncoderTest, AnIncompleteCodecHeaderIsRebuiltAndHandedOverBeforeEveryPacket) {
  using namespace kelvo::test;
  // Completeness decides, not whether there is a header: a single header and a half pair are
  // handed over before each packet, a full pair not at all. The half pair arrives with the kind
  // for no header.
  const HeaderCase cases[] = {
      {kHeaderPairDouble, false, kelvo::kCodecHeaderPair},
      {kSingleHeaderDouble, true, kelvo::kCodecHeaderSingle},
      {kHalfPairDouble, true, kelvo::kCodecHeaderNone},
  };
  for (const HeaderCase& c : cases) {
    PluginFixture plugins({{c.file, {"C264"}}});
    VideoRig rig("C264", 200.0);
    rig.ref->SetStreamId(5);
    rig.InitAndStart();
    ASSERT_TRUE(rig.muxer->WaitForSamples(4, kPatienceMs)) << c.file;
    rig.ref->Stop();
    const auto samples = rig.muxer->Samples();
    const auto headers = rig.muxer->Headers();
    if (!c.handedBeforeEveryPacket) {
      EXPECT_TRUE(headers.empty()) << c.file << ": a complete header is not handed over again";
      continue;
    }
    // No packet is held back here, so headers and packets pair up one to one, and samplesBefore
    // equals the index.
    ASSERT_EQ(headers.size(), samples.size()) << c.file;
    for (size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(headers[i].samplesBefore, i) << c.file << ": right before packet " << i;
      EXPECT_EQ(headers[i].kind, c.kind) << c.file;
      EXPECT_EQ(headers[i].streamId, 5) << c.file;
    }
  }
}

TEST_F(VideoCaptureEncoderTest, APauseIsCutOutOfTheTimeLineWithoutABurstAfterIt) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  VideoRig rig("C264", 30.0);
  rig.InitAndStart();
  // Frames before the pause make sure that sample beforePause - 1 exists for the gap.
  ASSERT_TRUE(rig.source->WaitForFrames(4, kelvo::test::kPatienceMs));
  rig.ref->Pause();
  kelvo::test::SleepMs(100);  // a frame in flight may still finish
  const size_t beforePause = rig.muxer->SampleCount();
  kelvo::test::SleepMs(1000);
  EXPECT_EQ(rig.muxer->SampleCount(), beforePause) << "no frames while paused";
  rig.ref->Resume();
  const uint64_t resumed = kelvo::runtime::GetNanoTime();
  kelvo::test::SleepMs(200);
  const size_t afterResume = rig.muxer->SampleCount() - beforePause;
  const uint64_t window = kelvo::runtime::GetNanoTime() - resumed;
  ASSERT_TRUE(rig.muxer->WaitForSamples(beforePause + 2, kelvo::test::kPatienceMs));
  rig.ref->Stop();

  // In 200 ms 6 intervals pass, so 9 packets are allowed. The lateness rule moves a late deadline
  // by one interval at a time with a duration of 0, so a deadline left behind by the 1.1 s pause
  // would let about 33 frames through at once.
  EXPECT_LE(afterResume, window / 33333333u + 3) << "the deadline moved with the pause: no catching up";
  const auto samples = rig.muxer->Samples();
  // Sample beforePause is the first one after Resume. In units of 100 ns a normal gap is about
  // 333333, the limit is 500 ms, and a pause left in would add about 11000000.
  const int64_t gap = samples[beforePause].presentationTime - samples[beforePause - 1].presentationTime;
  EXPECT_GT(gap, 0);
  EXPECT_LT(gap, 5000000) << "about one interval, not the second of the pause";
}

struct RateCase {
  const char* label;
  double frameRate;
};

TEST_F(VideoCaptureEncoderTest, AnUnusableFrameRateIsTakenAs30WithALogLine) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  const RateCase cases[] = {
      {"zero", 0.0}, {"negative", -30.0}, {"not a number", std::numeric_limits<double>::quiet_NaN()}};
  for (const RateCase& c : cases) {
    const kelvo::test::LogCapture log;
    VideoRig rig("C264", c.frameRate);
    rig.InitAndStart();
    ASSERT_TRUE(rig.source->WaitForFrames(2, kelvo::test::kPatienceMs)) << c.label;
    rig.ref->Stop();
    // The fallback interval of 33333333 ns shows as a whole duration on the first frame, whose
    // step is a full interval.
    EXPECT_EQ(rig.source->Released()[0].duration, kFullDuration30) << c.label;
    // One line for the whole run, though two or more frames were paced with the rate.
    EXPECT_EQ(log.Count("[CCaptureBase]Warning!!! Frame rate"), 1) << c.label;
  }
}

TEST_F(VideoCaptureEncoderTest, InitFailsWithOneUntilTheBaseSucceedsAndThenRunsOnlyOnce) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  VideoRig rig("NONE", 30.0);
  EXPECT_EQ(rig.ref->Init(), kVideoInitFailed) << "no encoder offers the key";
  EXPECT_EQ(kVideoInitFailed, 1);
  EXPECT_EQ(rig.filter->OwnFrame(), nullptr);

  const kelvo::SettingsHead head =
      kelvo::test::VideoHead(fourcc::kSoftwareH264, VideoRig::kWidth, VideoRig::kHeight, 30.0);
  rig.ref->SetSettings(&head);
  EXPECT_EQ(rig.ref->Init(), S_OK) << "a failed Init leaves the filter free to try again";
  ASSERT_NE(rig.filter->OwnFrame(), nullptr);
  EXPECT_EQ(rig.filter->OwnFrame()->planar.width, VideoRig::kWidth);
  EXPECT_EQ(rig.filter->OwnFrame()->presentationTime, kelvo::kTimeNotSet);
  EXPECT_EQ(rig.ref->Init(), S_OK);
  // The failed Init had already started the source, so the successful one makes 2.
  EXPECT_EQ(rig.source->StartCalls(), 2) << "the third Init does nothing";
  // The first attempt found no encoder to create, and the third created none.
  EXPECT_EQ(kelvo::test::ReadDoubleStats(kelvo::test::kNoHeaderDouble)->createCalls, 1);
  rig.ref->Stop();
}

TEST_F(VideoCaptureEncoderTest, TheOwnFrameTakesWhateverSizeTheBlockHolds) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  // Nothing, a zero width, odd sides and the usual size. For 641x481 chroma is 321 x 241, 77361
  // bytes a plane; for 0x48 the planes are empty and all four pointers are equal.
  const struct {
    int32_t width, height;
  } sizes[] = {{0, 0}, {0, 48}, {641, 481}, {VideoRig::kWidth, VideoRig::kHeight}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    VideoRig rig("C264", 30.0);
    const kelvo::SettingsHead head = kelvo::test::VideoHead(fourcc::kSoftwareH264, size.width, size.height, 30.0);
    rig.ref->SetSettings(&head);
    ASSERT_EQ(rig.ref->Init(), S_OK) << "a host may leave the size to the encoder";
    const FrameRecord* own = rig.filter->OwnFrame();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->planar.width, size.width);
    EXPECT_EQ(own->planar.height, size.height);
    EXPECT_EQ(own->planar.strides[0], size.width);
    EXPECT_EQ(own->planar.strides[1], (size.width + 1) / 2);
    const size_t luma = static_cast<size_t>(size.width) * size.height;
    const size_t chroma = static_cast<size_t>((size.width + 1) / 2) * ((size.height + 1) / 2);
    // Y, V, U, alpha one after the other in one block.
    EXPECT_EQ(own->planar.planes[2], own->planar.planes[0] + luma);
    EXPECT_EQ(own->planar.planes[1], own->planar.planes[2] + chroma);
    EXPECT_EQ(own->planar.planes[3], own->planar.planes[1] + chroma);
    // A new frame is opaque black: luma 16, chroma 128, alpha 255.
    EXPECT_TRUE(AllBytes(own->planar.planes[0], luma, 16));
    // V and U adjoin, so one run of 2 * chroma bytes covers both.
    EXPECT_TRUE(AllBytes(own->planar.planes[2], 2 * chroma, 128));
    EXPECT_TRUE(AllBytes(own->planar.planes[3], luma, 255));
    // The spare bytes after alpha are part of the block: writing them is in bounds.
    std::memset(own->planar.planes[3] + luma, 0, 512);
    rig.ref->Stop();
  }
}

TEST_F(VideoCaptureEncoderTest, AnInitWhoseWorkerCouldNotStartCanBeRetriedWithoutLosingAnEncoder) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  VideoRig rig("C264", 30.0);
  // No thread can get a stack of 2^62 bytes, so Init gets as far as the worker and fails there.
  rig.filter->SetThreadStackSize(static_cast<size_t>(1) << 62);
  EXPECT_EQ(rig.ref->Init(), kVideoInitFailed);
  rig.filter->SetThreadStackSize(0);
  EXPECT_EQ(rig.ref->Init(), S_OK);
  const auto stats = kelvo::test::ReadDoubleStats(kelvo::test::kNoHeaderDouble);
  // The encoder is created before the worker starts, so the failed attempt made one too. Only the
  // live count shows that it was given back.
  EXPECT_EQ(stats->createCalls, 2);
  EXPECT_EQ(stats->liveHandles, 1) << "the first attempt's encoder was destroyed";
  rig.ref->Stop();
}

}  // namespace

// CVideoCaptureEncoder with pushed frames: in push mode the worker ends at
// the go event, pushes are refused before it and after Stop, dropped while
// paused, stamped, shown to the next handler and encoded, and Stop drains
// what 'C264' and hardware encoders still hold; in pass-through mode pushed
// samples reach the muxer stream unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "filter_rig.h"
#include "plugin_fixture.h"
#include "runtime/frame.h"
#include "streams/recording_push_handler.h"
#include "video_rig.h"

namespace {

using kelvo::ComPtr;
using kelvo::SampleRecord;
using kelvo::filters::VideoFilterMode;
using kelvo::runtime::BaseThread;
using kelvo::runtime::FramePtr;
using kelvo::test::MakeDouble;
using kelvo::test::PluginFixture;
using kelvo::test::RecordingPushHandler;
using kelvo::test::VideoRig;
using kelvo::test::WaitUntil;

class VideoPushTest : public testing::Test {
 protected:
  void SetUp() override { kelvo::test::ResetAllDoubleStats(); }
};

// The test owns the frame and pushes the plain pointer, the same one several times.
FramePtr PushableFrame() { return FramePtr(kelvo::runtime::CreateFrame(VideoRig::kWidth, VideoRig::kHeight)); }

// Init, push mode, Start, and wait until the worker has begun and ended.
void StartPushing(VideoRig& rig) {
  // A failed ASSERT here ends this helper only; the calling test goes on.
  ASSERT_EQ(rig.ref->Init(), S_OK);
  // Push mode must be on before Start, because the worker looks at it after the go event: it then
  // ends instead of asking the source for frames.
  rig.Handler()->EnablePushMode();
  rig.ref->Start();
  ASSERT_TRUE(WaitUntil([&] { return rig.filter->ThreadState() == BaseThread::kFinished; }))
      << "in push mode the worker ends right after the go event";
}

TEST_F(VideoPushTest, PushedFramesAreStampedShownToTheNextHandlerAndEncoded) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  VideoRig rig("C264", 30.0);
  auto next = MakeDouble<RecordingPushHandler>();
  rig.Handler()->SetNextHandler(next.Get());
  // One reference is the test's and one the filter's, which Stop gives back at the end.
  EXPECT_EQ(next->ReferenceCount(), 2);
  FramePtr frame = PushableFrame();
  ASSERT_EQ(rig.ref->Init(), S_OK);
  rig.Handler()->EnablePushMode();
  // Init alone doesn't open the filter for pushes, even with push mode on; that takes the go event
  // from Start.
  EXPECT_EQ(rig.Handler()->PushFrame(frame.get()), E_FAIL) << "refused before the worker began";
  rig.ref->Start();
  ASSERT_TRUE(WaitUntil([&] { return rig.filter->ThreadState() == BaseThread::kFinished; }));
  EXPECT_EQ(rig.source->Requests(), 0) << "the worker pulls nothing in push mode";

  for (int i = 0; i < 3; ++i) {
    // Lets the clock move on between pushes, so that the stamps can be compared as strictly
    // rising.
    kelvo::test::SleepMs(5);
    EXPECT_EQ(rig.Handler()->PushFrame(frame.get()), S_OK);
  }
  // Success for a paused push means only that it wasn't an error: of the four pushes answered
  // S_OK, three reach the handler and the muxer.
  rig.ref->Pause();
  EXPECT_EQ(rig.Handler()->PushFrame(frame.get()), S_OK) << "dropped while paused, with success";
  rig.ref->Resume();
  rig.ref->Stop();
  EXPECT_EQ(rig.Handler()->PushFrame(frame.get()), E_FAIL) << "refused after Stop";

  const auto pushed = next->Pushed();
  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(pushed.size(), 3u) << "the paused frame reached nobody";
  ASSERT_EQ(samples.size(), 3u);
  for (size_t i = 0; i < pushed.size(); ++i) {
    // One frame was pushed three times and stamped anew each time, so the handler's list must hold
    // the times as they were during each push.
    EXPECT_EQ(pushed[i].frame, frame.get());
    EXPECT_EQ(pushed[i].decodeTime, pushed[i].presentationTime);
    EXPECT_EQ(samples[i].presentationTime, pushed[i].presentationTime) << "the handler saw the stamped frame";
    if (i > 0) {
      EXPECT_GT(pushed[i].presentationTime, pushed[i - 1].presentationTime) << "stamped from the clock";
    }
  }
  EXPECT_GT(pushed[0].presentationTime, 0) << "no first-frame rule for pushed frames";
  EXPECT_EQ(next->ReferenceCount(), 1) << "Stop releases the next handler";
}

struct PushDrainCase {
  const char* code;
  bool drainedAtStop;
};

TEST_F(VideoPushTest, StopDrainsWhatC264AndHardwareEncodersHoldBack) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264", "E264", "H264"}}});
  constexpr int32_t kHoldBack = 3;
  constexpr int kPushes = 5;
  const PushDrainCase cases[] = {{"C264", true}, {"E264", true}, {"H264", false}};
  for (const PushDrainCase& c : cases) {
    VideoRig rig(c.code, 30.0, kHoldBack);
    StartPushing(rig);
    FramePtr frame = PushableFrame();
    std::vector<int64_t> times;
    for (int i = 0; i < kPushes; ++i) {
      kelvo::test::SleepMs(2);
      ASSERT_EQ(rig.Handler()->PushFrame(frame.get()), S_OK);
      // Read back at once, since the next push writes a new time into the same frame.
      times.push_back(frame->presentationTime);
    }
    // Read without waiting: a packet is written before PushFrame returns. With 5 pushes and 3 held
    // back, 2 are there before Stop, and the drain brings 'C264' and 'E264' to 5 while 'H264'
    // stays at 2.
    EXPECT_EQ(rig.muxer->SampleCount(), static_cast<size_t>(kPushes - kHoldBack)) << c.code;
    rig.ref->Stop();
    const auto samples = rig.muxer->Samples();
    ASSERT_EQ(samples.size(), static_cast<size_t>(c.drainedAtStop ? kPushes : kPushes - kHoldBack)) << c.code;
    for (size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(samples[i].presentationTime, times[i]) << c.code << ": packet " << i;
      EXPECT_EQ(kelvo::test::PayloadTime(samples[i]), times[i]) << c.code;
    }
  }
}

TEST_F(VideoPushTest, PassThroughWritesPushedSamplesUnchangedWithoutEncoderOrWorker) {
  PluginFixture plugins;  // pass-through looks up no encoder
  VideoRig rig("H264", 30.0, 0, VideoFilterMode::kPassThrough);
  rig.ref->SetStreamId(3);
  auto next = MakeDouble<RecordingPushHandler>();
  rig.Handler()->SetNextHandler(next.Get());

  // Here Init returns E_FAIL, not the 1 of the encoding mode.
  rig.source->SetStartResult(E_FAIL);
  EXPECT_EQ(rig.ref->Init(), E_FAIL) << "the source would not start";
  rig.source->SetStartResult(S_OK);
  EXPECT_EQ(rig.ref->Init(), S_OK) << "a failed Init leaves the filter free to try again";
  EXPECT_EQ(rig.source->StartCalls(), 2);
  EXPECT_EQ(rig.filter->ThreadState(), BaseThread::kIdle) << "no worker in pass-through mode";
  kelvo::CodecHeader* header = nullptr;
  // A header exists even without an encoder, of the kind for none and with the filter's stream id.
  ASSERT_EQ(rig.ref->GetCodecHeader(&header), S_OK);
  EXPECT_EQ(header->kind, kelvo::kCodecHeaderNone);
  EXPECT_EQ(header->streamId, 3);

  uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88};
  SampleRecord sample{};
  sample.data.payload = bytes;
  sample.data.length = sizeof bytes;
  // The times differ from each other, so a new stamp, or a decode time set equal to the
  // presentation time as for encoded frames, would show below.
  sample.presentationTime = 111;
  sample.decodeTime = 100;
  sample.duration = 7;
  rig.Handler()->EnablePushMode();
  EXPECT_EQ(rig.Handler()->PushFrame(&sample), E_FAIL) << "refused before Start";
  rig.ref->Start();
  // Accepted straight after Start, as there is no worker to wait for.
  EXPECT_EQ(rig.Handler()->PushFrame(&sample), S_OK);
  rig.ref->Stop();
  EXPECT_EQ(rig.Handler()->PushFrame(&sample), E_FAIL) << "refused after Stop";

  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 1u);
  // The muxer stream gets the pushed record itself, not a copy, so the caller's sample must live
  // through the call.
  EXPECT_EQ(samples[0].address, &sample);
  EXPECT_EQ(samples[0].presentationTime, 111) << "its own time fields";
  EXPECT_EQ(samples[0].decodeTime, 100);
  EXPECT_EQ(samples[0].duration, 7);
  EXPECT_EQ(samples[0].payload, std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
  EXPECT_TRUE(next->Pushed().empty()) << "not shown to the next handler";
}

TEST_F(VideoPushTest, PassThroughInitWithoutSourceFails) {
  // The new filter belongs to ref from the next line on, and no source is set before Init.
  kelvo::test::ObservableVideo* filter = new kelvo::test::ObservableVideo(VideoFilterMode::kPassThrough);
  ComPtr<IEncodeFilter> ref = kelvo::test::TakeFirstReference(filter);
  EXPECT_EQ(ref->Init(), E_FAIL);
}

}  // namespace

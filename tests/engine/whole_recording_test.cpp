// A whole recording through the engine with every kind of stream at once —
// video through a colour-converting source, the cursor paired with it,
// audio, keystrokes and markers — checked at the muxer: streams registered
// in table order with their heads and codec headers, every stream's samples
// in time order, nothing written once the muxer is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "common/com_ptr.h"
#include "engine/kelvo_ex.h"
#include "kelvo/identifiers.h"
#include "plugins/plugin_fixture.h"
#include "sources/cursor_doubles.h"
#include "streams/audio_sample_source.h"
#include "streams/data_item_source.h"
#include "streams/recording_muxer.h"
#include "streams/video_frame_source.h"
#include "support/test_environment.h"

namespace {

using namespace kelvo;
using namespace kelvo::test;

constexpr uint32_t kAac = MakeFourcc("AAC ");

// The sanitizers that keep memory of their own per allocation or per
// thread (quarantine, shadow, history), so that the resident size grows
// with theirs and says nothing about the engine's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHoldsMemory = true;
#else
constexpr bool kSanitizerHoldsMemory = false;
#endif

CaptureSettings Video() {
  CaptureSettings settings{};
  settings.head.streamType = kStreamTypeVideo;
  settings.head.fourcc = fourcc::kSoftwareH264;
  settings.head.width = 0;  // the crop size
  settings.head.height = 0;
  settings.head.frameRate = 50.0;
  settings.tail.crop = {0, 0, 159, 119};  // a cropped YV12 source needs the converter
  return settings;
}

CaptureSettings Audio() {
  CaptureSettings settings{};
  settings.head.streamType = kStreamTypeAudio;
  settings.head.fourcc = kAac;
  return settings;
}

bool InTimeOrder(const std::vector<WrittenSample>& samples) {
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].present && samples[i - 1].present && samples[i].presentationTime < samples[i - 1].presentationTime) {
      return false;
    }
  }
  return true;
}

// A 320x240 YV12 host video source.
ComPtr<VideoFrameSource> Yv12Source() {
  ComPtr<VideoFrameSource> video = MakeDouble<VideoFrameSource>(320, 240);
  StreamInfo info{};
  info.streamType = kStreamTypeVideo;
  info.fourcc = fourcc::kYV12;
  info.width = info.referenceWidth = 320;
  info.height = info.referenceHeight = 240;
  video->SetInfo(info);
  return video;
}

// The host's side of a recording with every kind of stream.
struct FiveStreams {
  ComPtr<RecordingMuxer> muxer = MakeDouble<RecordingMuxer>(1);
  ComPtr<VideoFrameSource> video = Yv12Source();
  ComPtr<AudioSampleSource> audio = MakeDouble<AudioSampleSource>(48000, 2);
  ComPtr<DataItemSource> keys = MakeDouble<DataItemSource>(fourcc::kKeyboard);
  ComPtr<DataItemSource> marks = MakeDouble<DataItemSource>(fourcc::kMarker);
  CursorHostStream* cursorRaw = new CursorHostStream();  // holds its first reference
  ComPtr<ICaptureStreamEx> cursor = ComPtr<ICaptureStreamEx>::Adopt(cursorRaw);

  // Video, cursor, audio, keystrokes, markers: in this table order.
  void AdmitTo(IKelvoEx* engine) const {
    const CaptureSettings videoSettings = Video();
    const CaptureSettings audioSettings = Audio();
    ASSERT_EQ(engine->SetMuxer(muxer.Get()), S_OK);
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(video.Get()), &videoSettings), S_OK);
    ASSERT_EQ(engine->AddCaptureStream(cursor.Get(), nullptr), S_OK);
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(audio.Get()), &audioSettings), S_OK);
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(keys.Get()), nullptr), S_OK);
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(marks.Get()), nullptr), S_OK);
  }

  // After the recording only the test holds the host's objects.
  void ExpectAllLetGo() const {
    EXPECT_EQ(video->ReferenceCount(), 1) << "the recording let go of every host stream";
    EXPECT_EQ(audio->ReferenceCount(), 1);
    EXPECT_EQ(keys->ReferenceCount(), 1);
    EXPECT_EQ(marks->ReferenceCount(), 1);
    EXPECT_EQ(cursorRaw->References(), 1u);
  }
};

ComPtr<IKelvoEx> NewEngine() { return ComPtr<IKelvoEx>(static_cast<IKelvoEx*>(new engine::CKelvoEx())); }

TEST(WholeRecording, EveryKindOfStreamReachesTheMuxerInOrder) {
  PluginFixture plugins({{kHeaderPairDouble, {"C264"}}, {kSingleHeaderDouble, {"AAC "}}});
  FiveStreams hosts;
  const ComPtr<RecordingMuxer>& muxer = hosts.muxer;
  {
    ComPtr<IKelvoEx> host = NewEngine();
    hosts.AdmitTo(host.Get());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(host->Start(), S_OK);
    HostCursorSample sample;
    sample.state = 1;
    sample.event = 1;
    sample.shape = std::vector<uint8_t>(64, 0xAB);
    hosts.cursorRaw->Push(sample);
    for (int i = 0; i < 10; ++i) {
      hosts.audio->EnqueueNow(1920);
      if (i % 3 == 0) hosts.keys->PushItem(static_cast<int64_t>(i) * 100000, {uint8_t('a' + i)});
      if (i % 5 == 0) hosts.marks->PushItem(static_cast<int64_t>(i) * 100000, {uint8_t('M'), uint8_t('0' + i)});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(muxer->Stream(0).stream->WaitForSamples(5, 10000)) << "video packets flow";
    EXPECT_EQ(host->Stop(), S_OK);
  }
  ASSERT_EQ(muxer->StreamCount(), 5u);
  const struct {
    int32_t type;
    uint32_t fourcc;
    int32_t headerKind;  // -1: no header record expected
  } expected[] = {
      {kStreamTypeVideo, fourcc::kSoftwareH264, kCodecHeaderPair},
      {kStreamTypeExtraData, fourcc::kMouse, -1},
      {kStreamTypeAudio, kAac, kCodecHeaderSingle},
      {kStreamTypeExtraData, 0, -1},
      {kStreamTypeExtraData, 0, -1},
  };
  for (size_t i = 0; i < 5; ++i) {
    const RecordingMuxer::AddedStream added = muxer->Stream(i);
    EXPECT_EQ(added.head.streamType, expected[i].type) << i;
    if (expected[i].fourcc) {
      EXPECT_EQ(added.head.fourcc, expected[i].fourcc) << i;
    }
    if (expected[i].headerKind >= 0) {
      ASSERT_TRUE(added.header.present) << i;
      EXPECT_EQ(added.header.kind, expected[i].headerKind) << i;
    }
    EXPECT_TRUE(InTimeOrder(added.stream->Samples())) << "stream " << i;
  }
  EXPECT_EQ(muxer->Stream(0).head.width, 160) << "the crop size became the output size";
  EXPECT_EQ(muxer->Stream(0).head.height, 120);
  EXPECT_GE(muxer->Stream(2).stream->SampleCount(), 1u) << "audio packets";
  EXPECT_GE(muxer->Stream(3).stream->SampleCount(), 4u) << "every keystroke";
  EXPECT_GE(muxer->Stream(4).stream->SampleCount(), 2u) << "every marker";
  EXPECT_GE(muxer->Stream(1).stream->SampleCount(), 1u) << "cursor samples, one per video frame";
  EXPECT_EQ(muxer->CloseCalls(), 1);

  std::vector<size_t> counts;
  for (size_t i = 0; i < 5; ++i) counts.push_back(muxer->Stream(i).stream->SampleCount());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(muxer->Stream(i).stream->SampleCount(), counts[i]) << "written after Close";
  hosts.ExpectAllLetGo();
}

// A recording of video paired with the cursor, with its own five-stream
// set-up trimmed to what the cases below need.
struct PairedRecording {
  PluginFixture plugins{{kHeaderPairDouble, {"C264"}}};
  ComPtr<RecordingMuxer> muxer = MakeDouble<RecordingMuxer>(1);
  ComPtr<VideoFrameSource> video = Yv12Source();
  CursorHostStream* cursorRaw = new CursorHostStream();
  ComPtr<ICaptureStreamEx> cursor = ComPtr<ICaptureStreamEx>::Adopt(cursorRaw);
  ComPtr<IKelvoEx> engine = NewEngine();

  PairedRecording() {
    const CaptureSettings settings = Video();
    engine->SetMuxer(muxer.Get());
    EXPECT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(video.Get()), &settings), S_OK);
    EXPECT_EQ(engine->AddCaptureStream(cursor.Get(), nullptr), S_OK);
  }
};

TEST(WholeRecording, StopEndsAPairedRecordingWhoseHostHasNoFrames) {
  PairedRecording r;
  r.video->SetAvailable(false);  // the converter has nothing to publish
  ASSERT_EQ(r.engine->Start(), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The video filter waits in the converter; its stop command must reach
  // the converter through the cursor stream, or Stop never returns.
  EXPECT_EQ(r.engine->Stop(), S_OK);
  EXPECT_EQ(r.muxer->CloseCalls(), 1);
}

TEST(WholeRecording, APauseIsCutOutOfTheCursorTimeLineAsOutOfTheVideos) {
  PairedRecording r;
  ASSERT_EQ(r.engine->Start(), S_OK);
  HostCursorSample sample;
  sample.state = 1;
  sample.event = 1;
  r.cursorRaw->Push(sample);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  r.engine->Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  r.engine->Resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  r.engine->Stop();
  for (size_t stream : {0u, 1u}) {
    const std::vector<WrittenSample> samples = r.muxer->Stream(stream).stream->Samples();
    ASSERT_GE(samples.size(), 10u) << stream;
    int64_t largestStep = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
      largestStep = std::max(largestStep, samples[i].presentationTime - samples[i - 1].presentationTime);
    }
    EXPECT_LT(largestStep, 4000000) << "no 0.7 s hole in stream " << stream << " (100-ns units)";
    EXPECT_GE(samples.front().presentationTime, 0);
  }
}

// Run under both sanitizers: a Start that rebuilt the registration would
// pull the muxer streams out from under the writing workers.
TEST(WholeRecording, ASecondStartWhileRecordingKeepsTheRecordingGoing) {
  PluginFixture plugins({{kHeaderPairDouble, {"C264"}}, {kSingleHeaderDouble, {"AAC "}}});
  FiveStreams hosts;
  const ComPtr<RecordingMuxer>& muxer = hosts.muxer;
  {
    ComPtr<IKelvoEx> engine = NewEngine();
    hosts.AdmitTo(engine.Get());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(engine->Start(), S_OK);
    ASSERT_TRUE(muxer->Stream(0).stream->WaitForSamples(3, 10000));
    EXPECT_EQ(engine->Start(), E_FAIL);
    EXPECT_EQ(muxer->StreamCount(), 5u) << "no stream registered twice";
    const size_t before = muxer->Stream(0).stream->SampleCount();
    EXPECT_TRUE(muxer->Stream(0).stream->WaitForSamples(before + 3, 10000)) << "video goes on to the same stream";
    EXPECT_EQ(engine->Stop(), S_OK);
  }
  EXPECT_EQ(muxer->CloseCalls(), 1);
  hosts.ExpectAllLetGo();
}

// One short five-stream recording on a fresh engine; every host stream and
// the muxer must be let go and the muxer closed once.
void RecordOnce() {
  FiveStreams hosts;
  {
    ComPtr<IKelvoEx> engine = NewEngine();
    hosts.AdmitTo(engine.Get());
    ASSERT_EQ(engine->Start(), S_OK);
    hosts.audio->EnqueueNow(1920);
    hosts.keys->PushItem(1000, {uint8_t('k')});
    ASSERT_TRUE(hosts.muxer->Stream(0).stream->WaitForSamples(1, 10000));
    engine->Stop();
  }
  EXPECT_EQ(hosts.muxer->CloseCalls(), 1);
  hosts.ExpectAllLetGo();
}

TEST(WholeRecording, TwoHundredRecordingsInOneProcessLeaveNothingBehind) {
  PluginFixture plugins({{kHeaderPairDouble, {"C264"}}, {kSingleHeaderDouble, {"AAC "}}});
  constexpr int kWarmUp = 20;
  constexpr int kCycles = 200;
  for (int i = 0; i < kWarmUp; ++i) RecordOnce();
  const unsigned long long before = kelvo::test::ResidentBytes();
  for (int i = kWarmUp; i < kCycles && !HasFailure(); ++i) RecordOnce();
  const unsigned long long after = kelvo::test::ResidentBytes();
  RecordProperty("resident_before_kib", std::to_string(before / 1024));
  RecordProperty("resident_after_kib", std::to_string(after / 1024));
  std::printf("resident memory after %d cycles: %llu KiB, after %d: %llu KiB\n", kWarmUp, before / 1024, kCycles,
              after / 1024);
  ASSERT_NE(before, 0u) << "resident memory is readable";
  // Under AddressSanitizer its leak check at exit covers the same ground.
  if (!kSanitizerHoldsMemory) {
    EXPECT_LE(static_cast<double>(after), static_cast<double>(before) * 1.05) << "memory grows per cycle";
  }
}

}  // namespace

// CAudioCaptureEncoder re-stamps samples against the recording's start with
// paused time cut out, gives back what came before the start or while
// paused unencoded, writes 'PCM ' samples through when the encoder cannot
// encode, and drops the packet of a sample whose encoding met a stop.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter_rig.h"
#include "filters/audio_capture_encoder.h"
#include "plugin_fixture.h"
#include "runtime/clock.h"
#include "streams/audio_sample_source.h"
#include "streams/recording_muxer_stream.h"

namespace {

using kelvo::ComPtr;
using kelvo::MakeFourcc;
using kelvo::SampleRecord;
using kelvo::SettingsHead;
using kelvo::runtime::BaseThread;
using kelvo::runtime::GetNanoTime;
using kelvo::test::AudioSampleSource;
using kelvo::test::MakeDouble;
using kelvo::test::PayloadTime;
using kelvo::test::PluginFixture;
using kelvo::test::RecordingMuxerStream;
using kelvo::test::WaitUntil;

constexpr int64_t kOneSecond = 10000000;  // 100-ns units
constexpr int32_t kPayloadBytes = 64;     // 16 samples per channel in stereo

// Re-exports the base class's StartTime so the rig can poll it from the test thread; nothing else
// about the filter changes.
class ObservableAudio final : public kelvo::filters::CAudioCaptureEncoder {
 public:
  using CCaptureBase::StartTime;
};

// Members are built in declaration order: the filter first, then the reference that takes it over.
// The raw pointer owns nothing and is usable only as long as ref is held. It is there for calls
// the interface pointer isn't used for: StartTime, Abort and ThreadState.
struct AudioRig {
  ObservableAudio* filter = new ObservableAudio;
  ComPtr<IEncodeFilter> ref = kelvo::test::TakeFirstReference(filter);
  ComPtr<AudioSampleSource> source = MakeDouble<AudioSampleSource>(48000, 2);
  ComPtr<RecordingMuxerStream> muxer = MakeDouble<RecordingMuxerStream>();

  explicit AudioRig(const char* code, int32_t holdBack = 0) {
    SettingsHead head = kelvo::test::AudioHead(kelvo::test::Code(code));
    kelvo::test::SetHoldBack(head, holdBack);
    // Settings, source and muxer stream are all in place before Begin can call Init and Start, so
    // the worker finds its input and output from its first pass.
    ref->SetSettings(&head);
    ref->SetSource(source.Get());
    ref->SetMuxerStream(muxer.Get());
  }
  // Init and Start; the worker's start time once it has taken it.
  uint64_t Begin() {
    EXPECT_EQ(ref->Init(), S_OK);
    ref->Start();
    // The start time is taken on the worker's thread, some time after Start returns, and zero
    // means not yet taken. Without this wait a test could compute its sample times from zero. The
    // value is in nanoseconds, so callers divide by 100 to get sample units.
    EXPECT_TRUE(WaitUntil([&] { return filter->StartTime() != 0; }));
    return filter->StartTime();
  }
  // Enqueues a sample and waits until the filter has given it back.
  void Feed(int64_t presentationTime) {
    // The count is read before the enqueue. Read afterwards, it could already include this sample,
    // and the wait would then be for a release that isn't coming.
    const size_t before = source->Released().size();
    source->Enqueue(presentationTime, kPayloadBytes);
    EXPECT_TRUE(source->WaitForReleases(before + 1, kelvo::test::kPatienceMs));
  }
};

class AudioCaptureEncoderTest : public testing::Test {
 protected:
  // Encoder call counts live outside the rig, so they are cleared here; an exact check such as
  // encodeCalls being 1 would otherwise include calls from earlier cases.
  void SetUp() override { kelvo::test::ResetAllDoubleStats(); }
};

TEST_F(AudioCaptureEncoderTest, SamplesFromBeforeTheStartGoBackUnencodedLaterOnesAreRestamped) {
  // Declared before the rig and therefore destroyed after it, so the plugin set-up outlasts the
  // filter that uses it.
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"AAC "}}});
  AudioRig rig("AAC ");
  // One second before the present, while the worker takes its start time later still, so the stamp
  // precedes the start however quickly the thread gets going.
  const int64_t early = static_cast<int64_t>(GetNanoTime() / 100u) - kOneSecond;
  rig.source->Enqueue(early, kPayloadBytes);
  const uint64_t start = rig.Begin();
  ASSERT_TRUE(rig.source->WaitForReleases(1, kelvo::test::kPatienceMs));
  const int64_t base = static_cast<int64_t>(start / 100u);
  // The stamp is start + 50,000,000 units, and taking the start off leaves exactly 50,000,000. The
  // time is five seconds ahead of the clock, but the test doesn't have to wait for it.
  rig.Feed(base + 5 * kOneSecond);
  rig.ref->Stop();

  const auto released = rig.source->Released();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].presentationTime, early) << "taken before the start: not re-stamped";
  EXPECT_EQ(released[1].presentationTime, 5 * kOneSecond) << "re-stamped in place";
  EXPECT_EQ(released[1].decodeTime, 5 * kOneSecond);

  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 1u) << "only the sample after the start is written";
  EXPECT_EQ(samples[0].presentationTime, 5 * kOneSecond);
  EXPECT_EQ(samples[0].decodeTime, 5 * kOneSecond);
  EXPECT_EQ(PayloadTime(samples[0]), 5 * kOneSecond) << "the packet of that sample";
  // 64 bytes / (2 channels * 2 bytes) = 16 samples per channel.
  EXPECT_EQ(samples[0].extra, kPayloadBytes / (2 * 2)) << "the encoder's extra value passes through";
  EXPECT_EQ(kelvo::test::ReadDoubleStats(kelvo::test::kNoHeaderDouble)->encodeCalls, 1);
  EXPECT_TRUE(rig.muxer->Headers().empty()) << "Init built the header; the muxer got it from the engine";
}

TEST_F(AudioCaptureEncoderTest, PausedTimeIsCutOutAndPausedSamplesGoBackUntouched) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"AAC "}}});
  AudioRig rig("AAC ");
  const uint64_t start = rig.Begin();
  kelvo::test::SleepMs(100);
  // The filter reads the clock somewhere inside Pause, so the test brackets the call with two
  // readings of its own. Resume is bracketed the same way below.
  const uint64_t beforePause = GetNanoTime();
  rig.ref->Pause();
  const uint64_t afterPause = GetNanoTime();
  // Two more requests: the second comes from a pass that saw the pause.
  const int32_t requests = rig.source->Requests();
  ASSERT_TRUE(rig.source->WaitForRequests(requests + 2, kelvo::test::kPatienceMs));
  const int64_t pausedSampleTime = static_cast<int64_t>(afterPause / 100u);
  // This stamp is later than the start, so if the sample comes back unstamped the pause is the
  // reason, not the rule for early samples.
  rig.Feed(pausedSampleTime);
  kelvo::test::SleepMs(300);
  const uint64_t beforeResume = GetNanoTime();
  rig.ref->Resume();
  const uint64_t afterResume = GetNanoTime();
  const int32_t requestsAtResume = rig.source->Requests();
  // A pass begun during the pause could still take the next sample and give it back unencoded; two
  // further requests make sure a pass from after the resume gets it.
  ASSERT_TRUE(rig.source->WaitForRequests(requestsAtResume + 2, kelvo::test::kPatienceMs));
  // Taken one second after the resume.
  const int64_t taken = static_cast<int64_t>((afterResume + 1000000000u) / 100u);
  rig.Feed(taken);
  rig.ref->Stop();

  const auto released = rig.source->Released();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].presentationTime, pausedSampleTime) << "pulled while paused: not re-stamped";
  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 1u) << "nothing written while paused";

  // The pause the filter measured lies between these bounds.
  const auto shortestPause = static_cast<int64_t>(beforeResume - afterPause);
  const auto longestPause = static_cast<int64_t>(afterResume - beforePause);
  const auto startBase = static_cast<int64_t>(start);
  // The longest possible pause gives the earliest possible stamp, and the shortest gives the
  // latest. The extra unit on each side absorbs the rounding of the divisions by 100.
  EXPECT_GE(samples[0].presentationTime, taken - (startBase + longestPause) / 100 - 1);
  EXPECT_LE(samples[0].presentationTime, taken - (startBase + shortestPause) / 100 + 1);
  // That is: one second after the moment the pause began.
  const int64_t sincePauseBegan = samples[0].presentationTime - static_cast<int64_t>(beforePause - start) / 100;
  // Roughly: 0.1 s recorded, 0.3 s paused, sample 1 s after the resume. It is taken at 1.4 s,
  // stamped 1.1 s, and 1.0 s remains after subtracting the first 0.1 s. The tolerance is 50 ms, so
  // a pause left in would miss by far more.
  EXPECT_NEAR(static_cast<double>(sincePauseBegan), static_cast<double>(kOneSecond), 0.05 * kOneSecond);
}

struct PassThroughCase {
  const char* code;
  bool writesSample;
};

TEST_F(AudioCaptureEncoderTest, WithoutEncodeSampleOnlyPcmIsWrittenAndAsTheSampleItself) {
  // One plugin serves both codes, so the two cases differ in the stream's code alone.
  PluginFixture plugins({{kelvo::test::kPcmDouble, {"PCM ", "AAC "}}});
  const PassThroughCase cases[] = {{"PCM ", true}, {"AAC ", false}};
  for (const PassThroughCase& c : cases) {
    AudioRig rig(c.code);
    const uint64_t start = rig.Begin();
    const int64_t base = static_cast<int64_t>(start / 100u);
    rig.Feed(base + kOneSecond);
    rig.Feed(base + 2 * kOneSecond);
    rig.ref->Stop();
    const auto released = rig.source->Released();
    ASSERT_EQ(released.size(), 2u) << c.code << ": every sample is given back";
    const auto samples = rig.muxer->Samples();
    if (!c.writesSample) {
      EXPECT_TRUE(samples.empty()) << c.code;
      continue;
    }
    ASSERT_EQ(samples.size(), 2u) << c.code;
    for (size_t i = 0; i < samples.size(); ++i) {
      // Comparing addresses shows that the record itself was passed on, which equal contents could
      // not prove.
      EXPECT_EQ(samples[i].address, released[i].sample) << "the source's own record";
      EXPECT_EQ(samples[i].presentationTime, static_cast<int64_t>(i + 1) * kOneSecond);
      EXPECT_EQ(samples[i].extra, 0);
      ASSERT_EQ(samples[i].payload.size(), static_cast<size_t>(kPayloadBytes));
      EXPECT_EQ(samples[i].payload[5], 5) << "the PCM bytes unchanged";
    }
  }
}

TEST_F(AudioCaptureEncoderTest, AnEncoderThatHoldsBackWritesLateAndIsDrainedAtTheEnd) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"AAC "}}});
  AudioRig rig("AAC ", /*holdBack=*/2);
  const int64_t base = static_cast<int64_t>(rig.Begin() / 100u);
  rig.Feed(base + kOneSecond);
  rig.Feed(base + 2 * kOneSecond);
  // With two samples held back, the packet for sample n comes out when sample n + 2 goes in, so
  // the first is due with the third.
  EXPECT_EQ(rig.muxer->SampleCount(), 0u) << "no packet for the first two samples";
  rig.Feed(base + 3 * kOneSecond);
  // Feed returns once the source has its sample back, which says nothing about the muxer, so the
  // write gets a wait of its own.
  ASSERT_TRUE(rig.muxer->WaitForSamples(1, 5000));
  EXPECT_EQ(PayloadTime(rig.muxer->Samples()[0]), kOneSecond) << "the oldest held-back sample came out";
  rig.ref->Stop();
  const auto samples = rig.muxer->Samples();
  // One packet written during the run plus the two still held makes three.
  ASSERT_EQ(samples.size(), 3u) << "the stop drains what the encoder still held";
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(PayloadTime(samples[i]), static_cast<int64_t>(i + 1) * kOneSecond) << i;
  }
  EXPECT_EQ(rig.source->Released().size(), 3u);
}

TEST_F(AudioCaptureEncoderTest, SamplesTheSourceHasReadyWhenTheRecordingEndsAreStillWritten) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"AAC "}}});
  AudioRig rig("AAC ");
  ASSERT_EQ(rig.ref->Init(), S_OK);
  // A worker behind its source: the stop is already there when it first
  // looks, with samples waiting (stamped after the start it is about to take).
  constexpr int kWaiting = 150;
  // Ten seconds ahead leaves ample room for the worker to take its start time and still find these
  // stamps later than it. They are 10 ms apart, 1.5 s in all.
  const int64_t later = static_cast<int64_t>(GetNanoTime() / 100u) + 10 * kOneSecond;
  for (int i = 1; i <= kWaiting; ++i) rig.source->Enqueue(later + i * 100000, kPayloadBytes);
  rig.filter->Abort();
  rig.ref->Start();
  rig.ref->Stop();
  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), static_cast<size_t>(kWaiting)) << "every sample the source had ready is in the recording";
  // The strict comparison catches a sample written twice as well as one out of order.
  for (size_t i = 1; i < samples.size(); ++i) EXPECT_LT(samples[i - 1].presentationTime, samples[i].presentationTime);
  EXPECT_EQ(rig.source->Released().size(), static_cast<size_t>(kWaiting));
}

TEST_F(AudioCaptureEncoderTest, AStopDuringEncodingStillWritesThatPacketAndWhatTheEncoderHolds) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"AAC "}}});
  AudioRig rig("AAC ", /*holdBack=*/1);
  const int64_t base = static_cast<int64_t>(rig.Begin() / 100u);
  rig.Feed(base + kOneSecond);
  // The stop request arrives while the worker holds the next sample.
  rig.source->SetBeforeHandOut([&](SampleRecord*) { rig.filter->Abort(); });
  rig.Feed(base + 2 * kOneSecond);
  // Abort is the only stop request so far, so the worker has to finish by itself. Waiting for that
  // state before reading the muxer ensures the final drain is included.
  EXPECT_TRUE(WaitUntil([&] { return rig.filter->ThreadState() == BaseThread::kFinished; })) << "the worker ended";
  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 2u) << "the packet of that encode and the one the encoder held back";
  EXPECT_EQ(PayloadTime(samples[0]), kOneSecond);
  EXPECT_EQ(PayloadTime(samples[1]), 2 * kOneSecond);
  EXPECT_EQ(rig.source->Released().size(), 2u) << "both samples given back";
  // Called after the checks, so the packets counted above owe nothing to it.
  rig.ref->Stop();
}

}  // namespace

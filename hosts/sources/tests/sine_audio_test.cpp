// The sine source delivers packets in real time on the engine's clock: a
// packet is ready once its last sample has been "captured", stamped with
// the clock reading of its first sample, and its samples continue the
// phase of the packet before.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fake_clock.h"
#include "sine_audio_stream.h"

namespace kelvo::host {
namespace {

constexpr int kFrames = 1024;
constexpr uint64_t kPacketNs = 1024ull * 1000000000 / 48000;  // 21.33 ms

TEST(SineGenerator, SamplesFollowTheSineOfTheAbsoluteIndex) {
  SineGenerator generator(48000, 2);
  for (int64_t frame : {0LL, 1LL, 1023LL, 1024LL, 48000LL * 3600 + 17}) {
    const double seconds = static_cast<double>(frame % 48000) / 48000.0;
    EXPECT_EQ(generator.Sample(frame, 0), std::lround(0.25 * 32767 * std::sin(2 * std::numbers::pi * 440 * seconds)));
    EXPECT_EQ(generator.Sample(frame, 1), std::lround(0.25 * 32767 * std::sin(2 * std::numbers::pi * 660 * seconds)));
  }
}

TEST(SineAudioStream, PacketsBecomeReadyInRealTimeWithTheirCaptureTimes) {
  FakeClock clock;
  SineAudioSettings settings;
  settings.packetFrames = kFrames;
  Ref<SineAudioStream> stream = SineAudioStream::Create(settings, clock.Fn());
  StreamInfo info{};
  ASSERT_EQ(stream->GetInfo(&info), S_OK);
  EXPECT_EQ(info.streamType, kStreamTypeAudio);
  EXPECT_EQ(info.audioValue1, 48000);
  EXPECT_EQ(info.audioValue2, 2);

  SampleRecord* sample = reinterpret_cast<SampleRecord*>(1);
  EXPECT_EQ(stream->GetSample(&sample), S_OK);
  EXPECT_EQ(sample, nullptr) << "nothing before Start";
  const uint64_t start = *clock.now;
  ASSERT_EQ(stream->Start(), S_OK);
  clock.Advance(kPacketNs - 1000);
  EXPECT_EQ(stream->GetSample(&sample), S_OK);
  EXPECT_EQ(sample, nullptr) << "the first packet is not complete yet";

  // Three packets' worth of time: three packets, back to back, then none.
  clock.Advance(2 * kPacketNs + 2000);
  int16_t lastOfPrevious = 0;
  SineGenerator reference(48000, 2);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(stream->GetSample(&sample), S_OK);
    ASSERT_NE(sample, nullptr) << "packet " << k;
    EXPECT_EQ(sample->data.length, 1024 * 2 * 2);
    EXPECT_EQ(sample->presentationTime, static_cast<int64_t>((start + k * 1024ull * 1000000000 / 48000) / 100));
    EXPECT_EQ(sample->decodeTime, sample->presentationTime);
    const auto* pcm = reinterpret_cast<const int16_t*>(sample->data.payload);
    EXPECT_EQ(pcm[0], reference.Sample(k * 1024, 0));
    if (k > 0) {
      EXPECT_EQ(lastOfPrevious, reference.Sample(k * 1024 - 1, 0));
    }
    lastOfPrevious = pcm[1023 * 2];
    stream->ReleaseSample(sample);
  }
  EXPECT_EQ(stream->GetSample(&sample), S_OK);
  EXPECT_EQ(sample, nullptr);
  EXPECT_EQ(stream->PacketsDelivered(), 3);

  EXPECT_EQ(stream->Control(control::kStopDelivering, nullptr), S_OK);
  clock.Advance(10 * kPacketNs);
  EXPECT_EQ(stream->GetSample(&sample), E_FAIL);
}

}  // namespace
}  // namespace kelvo::host

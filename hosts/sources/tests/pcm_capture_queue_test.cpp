// The queue between a capture device and the engine: packets are whole,
// cut across the device's runs, stamped by the device's frame count from
// the first capture time (not by arrival), holes become silence, nothing
// goes out before Start or after Stop, a loss lets the last partial packet
// out, and an untaken backlog keeps only its newest second.
#include "pcm_capture_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::host {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kPacket = 480;
constexpr uint64_t kStartNs = 5'000'000'000;

std::vector<int16_t> Ramp(int64_t frames, int16_t first) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * kChannels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(first + i / kChannels);
  return samples;
}

const int16_t* SamplesOf(const SampleRecord* packet) { return reinterpret_cast<const int16_t*>(packet->data.payload); }

TEST(PcmCaptureQueue, PacketsAreStampedByTheDeviceFrameCount) {
  PcmCaptureQueue queue(kRate, kChannels, kPacket);
  queue.Start();
  // Runs of 300 frames; the second arrives late (its report lies 4 ms after
  // where the frame count puts it), within the resync limit: the count rules.
  const auto first = Ramp(300, 0);
  const auto second = Ramp(300, 300);
  queue.Push(first.data(), 300, kStartNs);
  EXPECT_EQ(queue.TakePacket(), nullptr) << "not a whole packet yet";
  queue.Push(second.data(), 300, kStartNs + 6'250'000 + 4'000'000);
  const SampleRecord* packet = queue.TakePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->presentationTime, static_cast<int64_t>(kStartNs / 100));
  EXPECT_EQ(packet->data.length, kPacket * kChannels * 2);
  EXPECT_EQ(packet->duration, 100000);
  EXPECT_EQ(SamplesOf(packet)[0], 0);
  EXPECT_EQ(SamplesOf(packet)[2 * 479 + 1], 479) << "cut across the two runs in order";
  EXPECT_EQ(queue.TakePacket(), nullptr);
  EXPECT_EQ(queue.CapturedFrames(), 600);

  // A hole of 180 frames, then a run: the next packet holds the last 120
  // frames, the silence and 180 new ones, stamped 10 ms after the first.
  queue.Push(nullptr, 180, kStartNs + 12'500'000);
  const auto third = Ramp(180, 1000);
  queue.Push(third.data(), 180, kStartNs + 16'250'000);
  packet = queue.TakePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->presentationTime, static_cast<int64_t>((kStartNs + 10'000'000) / 100));
  EXPECT_EQ(SamplesOf(packet)[0], 480);
  EXPECT_EQ(SamplesOf(packet)[2 * 120], 0) << "the hole is silence";
  EXPECT_EQ(SamplesOf(packet)[2 * 299], 0);
  EXPECT_EQ(SamplesOf(packet)[2 * 300], 1000);
}

TEST(PcmCaptureQueue, AReportFarOffTheCountMovesTheTimeLine) {
  PcmCaptureQueue queue(kRate, kChannels, kPacket);
  queue.Start();
  const auto run = Ramp(kPacket, 0);
  queue.Push(run.data(), kPacket, kStartNs);
  ASSERT_NE(queue.TakePacket(), nullptr);
  // The device lost 100 ms without saying so: its own report wins.
  queue.Push(run.data(), kPacket, kStartNs + 110'000'000);
  const SampleRecord* packet = queue.TakePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->presentationTime, static_cast<int64_t>((kStartNs + 110'000'000) / 100));
}

TEST(PcmCaptureQueue, StartStopLossAndBacklog) {
  PcmCaptureQueue queue(kRate, kChannels, kPacket);
  const auto second = Ramp(kRate, 0);
  queue.Push(second.data(), kRate, kStartNs);
  EXPECT_EQ(queue.TakePacket(), nullptr) << "nothing before Start";
  queue.Push(second.data(), kRate / 2, kStartNs + 1'000'000'000);
  queue.Start();
  // 1.5 s were captured, the newest second is kept: it begins 0.5 s in.
  const SampleRecord* packet = queue.TakePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->presentationTime, static_cast<int64_t>((kStartNs + 500'000'000) / 100));
  EXPECT_EQ(SamplesOf(packet)[0], kRate / 2);

  while (queue.TakePacket()) {
  }
  queue.Push(second.data(), 100, kStartNs + 1'500'000'000);
  EXPECT_EQ(queue.TakePacket(), nullptr) << "a partial packet waits while the device delivers";
  queue.MarkLost("the device went away");
  queue.MarkLost("a later reason");
  EXPECT_EQ(queue.Lost(), std::optional<std::string>("the device went away"));
  packet = queue.TakePacket();
  ASSERT_NE(packet, nullptr) << "after a loss the rest goes out";
  EXPECT_EQ(packet->data.length, 100 * kChannels * 2);

  queue.Push(second.data(), kPacket, kStartNs + 2'000'000'000);
  queue.Stop();
  EXPECT_TRUE(queue.Stopped());
  EXPECT_EQ(queue.TakePacket(), nullptr) << "nothing after Stop";
}

}  // namespace
}  // namespace kelvo::host

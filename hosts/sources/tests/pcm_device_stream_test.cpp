// The stream side that the audio device streams share: the engine gets the
// device's packets only after Start, from the stop on E_FAIL and no packet
// (whatever the device still pushes), the device's loss through Lost(),
// and a description as 16-bit PCM at the device's rate and channels.
#include "pcm_device_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "host_ref.h"
#include "stream_id_expectations.h"

namespace kelvo::host {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 1;
constexpr int kPacket = 441;

// A device whose "thread" is the test: it pushes runs of frames and its loss by hand.
class HandFedDevice final : public PcmDeviceStream {
 public:
  HandFedDevice() : PcmDeviceStream(kRate, kChannels, kPacket) {}
  void Deliver(int64_t frames, uint64_t capturedNs) {
    const std::vector<int16_t> samples(static_cast<size_t>(frames) * kChannels, 3);
    Queue().Push(samples.data(), frames, capturedNs);
  }
  void GoAway(const std::string& reason) { Queue().MarkLost(reason); }

 private:
  ~HandFedDevice() override = default;
};

Ref<HandFedDevice> MakeDevice() { return Ref<HandFedDevice>::Adopt(new HandFedDevice()); }

SampleRecord* TakeSample(HandFedDevice* device, HRESULT expected = S_OK) {
  static SampleRecord untouched{};
  SampleRecord* sample = &untouched;  // every answer overwrites it
  EXPECT_EQ(device->GetSample(&sample), expected);
  return sample;
}

TEST(PcmDeviceStream, HandsOutTheDevicesPacketsFromStartUntilTheStop) {
  auto device = MakeDevice();
  EXPECT_EQ(device->Init(), S_OK);
  device->Deliver(kPacket, 1'000'000'000);
  EXPECT_EQ(TakeSample(device.Get()), nullptr) << "nothing before Start";

  ASSERT_EQ(device->Start(), S_OK);
  device->Deliver(kPacket, 1'010'000'000);
  int packets = 0;
  while (SampleRecord* sample = TakeSample(device.Get())) {
    EXPECT_EQ(sample->data.length, kPacket * kChannels * 2);
    EXPECT_EQ(device->ReleaseSample(sample), S_OK);
    ++packets;
  }
  EXPECT_EQ(packets, 2);
  EXPECT_EQ(device->GetSample(nullptr), E_POINTER);

  ASSERT_EQ(device->Control(control::kStopDelivering, nullptr), S_OK);
  device->Deliver(kPacket, 1'020'000'000);
  EXPECT_EQ(TakeSample(device.Get(), E_FAIL), nullptr);
}

TEST(PcmDeviceStream, ALostDeviceSaysWhyAndItsLastPartialPacketStillGoesOut) {
  auto device = MakeDevice();
  ASSERT_EQ(device->Start(), S_OK);
  EXPECT_EQ(device->Lost(), std::nullopt);
  device->Deliver(100, 1'000'000'000);
  EXPECT_EQ(TakeSample(device.Get()), nullptr);
  device->GoAway("unplugged");
  EXPECT_EQ(device->Lost(), std::optional<std::string>("unplugged"));
  SampleRecord* sample = TakeSample(device.Get());
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->data.length, 100 * kChannels * 2);
}

TEST(PcmDeviceStream, DescribesItselfAsPcmAtTheDevicesRateAndAnswersOnlyTheStreamId) {
  auto device = MakeDevice();
  StreamInfo info{};
  info.width = 99;
  ASSERT_EQ(device->GetInfo(&info), S_OK);
  EXPECT_EQ(info.streamType, kStreamTypeAudio);
  EXPECT_EQ(info.fourcc, MakeFourcc("PCM "));
  EXPECT_EQ(info.audioValue1, kRate);
  EXPECT_EQ(info.audioValue2, kChannels);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(device->GetInfo(nullptr), E_POINTER);

  ExpectAnswersOnlyTheStreamId(*device.Get(), 0);
}

}  // namespace
}  // namespace kelvo::host

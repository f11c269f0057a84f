// WASAPI capture against a live audio system that plays a known tone into
// its default capture device (the desktop session script sets that up and
// names the tone's frequency in KELVO_TEST_TONE_HZ): the devices are
// listed with the default marked; the default device records the tone at
// its frequency, as much audio as time went by, in packets stamped back to
// back from the capture's own timing; a device is chosen by its name or id
// and an unknown one is refused by name; loopback records or says why not.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com_apartment_win32.h"
#include "host_clock.h"
#include "wasapi_audio_stream_win32.h"
#include "wasapi_devices_win32.h"

namespace kelvo::host {
namespace {

constexpr int kRate = 48000;

class WasapiCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tone = std::getenv("KELVO_TEST_TONE_HZ");
    if (!tone) GTEST_SKIP() << "needs the desktop session script, which plays the tone";
    toneHz_ = std::atof(tone);
    com_.emplace();
  }
  double toneHz_ = 0;
  std::optional<ComApartment> com_;
};

struct Capture {
  std::vector<int16_t> samples;  // interleaved stereo
  std::vector<int64_t> times;    // of every packet
  std::vector<int32_t> durations;
  double seconds = 0;  // of wall time from Start to the last packet taken
};

Capture Record(WasapiAudioStream& stream, std::chrono::milliseconds length) {
  Capture capture;
  stream.Start();
  const auto begin = std::chrono::steady_clock::now();
  auto last = begin;
  while (last - begin < length) {
    SampleRecord* packet = nullptr;
    EXPECT_EQ(stream.GetSample(&packet), S_OK);
    if (!packet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      const auto* samples = reinterpret_cast<const int16_t*>(packet->data.payload);
      capture.samples.insert(capture.samples.end(), samples, samples + packet->data.length / 2);
      capture.times.push_back(packet->presentationTime);
      capture.durations.push_back(packet->duration);
    }
    last = std::chrono::steady_clock::now();
  }
  capture.seconds = std::chrono::duration<double>(last - begin).count();
  return capture;
}

// The left channel's frequency from its upward zero crossings, from `skip` frames on.
double FrequencyOf(const std::vector<int16_t>& samples, size_t skip) {
  const size_t frames = samples.size() / 2;
  int crossings = 0;
  size_t firstCrossing = 0;
  size_t lastCrossing = 0;
  for (size_t i = skip + 1; i < frames; ++i) {
    if (samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0) {
      if (crossings == 0) firstCrossing = i;
      lastCrossing = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(kRate) / static_cast<double>(lastCrossing - firstCrossing);
}

double Rms(const std::vector<int16_t>& samples, size_t skip) {
  double sum = 0;
  for (size_t i = skip; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return samples.size() > skip ? std::sqrt(sum / static_cast<double>(samples.size() - skip)) : 0;
}

TEST(PacketAgeNs, TheDeviceStampNoLaterThanThePacketAllows) {
  struct Case {
    uint64_t now100ns;
    uint64_t stamp100ns;
    uint64_t ageNs;
    const char* what;
  };
  const uint64_t now = 50'000'000'000;  // 5000 s of the counter; 480 frames are 10 ms
  const Case cases[] = {{now, now - 250'000, 25'000'000, "a stamp older than the packet: the device's latency"},
                        {now, now - 1'000, 10'000'000, "a stamp of the hand-over: the packet's length"},
                        {now, 0, 10'000'000, "no stamp"},
                        {now, now + 10'000, 10'000'000, "a stamp in the future"},
                        {now, now - 20'000'000, 10'000'000, "a stamp two seconds old"}};
  for (const Case& c : cases) EXPECT_EQ(PacketAgeNs(c.now100ns, c.stamp100ns, 480, kRate), c.ageNs) << c.what;
}

TEST_F(WasapiCapture, ListsCaptureDevicesWithTheDefaultMarked) {
  std::string error;
  const std::vector<WasapiDevice> devices = ListCaptureDevices(&error);
  ASSERT_FALSE(devices.empty()) << error;
  int defaults = 0;
  const std::string listing = CaptureDeviceListing(devices);
  for (const WasapiDevice& device : devices) {
    EXPECT_FALSE(device.id.empty());
    EXPECT_FALSE(device.name.empty());
    EXPECT_NE(listing.find("\"" + device.name + "\"  " + device.id), std::string::npos) << listing;
    defaults += device.isDefault ? 1 : 0;
  }
  EXPECT_EQ(defaults, 1) << listing;
  std::printf("%s", listing.c_str());
}

TEST_F(WasapiCapture, DefaultDeviceRecordsTheToneInRealTime) {
  std::string error;
  WasapiAudioSettings settings;
  const uint64_t openedNs = MonotonicNanoseconds();
  Ref<WasapiAudioStream> stream = WasapiAudioStream::Open(settings, &error);
  ASSERT_TRUE(stream) << error;
  StreamInfo info{};
  ASSERT_EQ(stream->GetInfo(&info), S_OK);
  EXPECT_EQ(info.audioValue1, kRate);
  EXPECT_EQ(info.audioValue2, 2);

  const Capture capture = Record(*stream.Get(), std::chrono::milliseconds(2000));
  const double frames = static_cast<double>(capture.samples.size()) / 2;
  const double ratio = frames / (kRate * capture.seconds);
  std::printf("captured %.0f frames in %.3f s: %.3f of real time, %d packets\n", frames, capture.seconds, ratio,
              static_cast<int>(capture.times.size()));
  EXPECT_GT(ratio, 0.8) << "the capture keeps up with the device";
  EXPECT_LT(ratio, 1.2);
  EXPECT_EQ(stream->Lost(), std::nullopt);

  ASSERT_FALSE(capture.times.empty());
  // Captured after the device opened (less its buffer), and not in the future.
  EXPECT_GE(capture.times.front() * 100, static_cast<int64_t>(openedNs) - 200'000'000);
  EXPECT_LE(capture.times.back() * 100, static_cast<int64_t>(MonotonicNanoseconds()));
  int gaps = 0;
  for (size_t i = 1; i < capture.times.size(); ++i) {
    const int64_t step = capture.times[i] - capture.times[i - 1];
    if (std::abs(step - capture.durations[i - 1]) > 10) ++gaps;
  }
  EXPECT_LE(gaps, 2) << "packets follow each other on the device's time line";

  const size_t skip = kRate / 4;  // the stream's start may be silent
  EXPECT_GT(Rms(capture.samples, skip * 2), 1000.0) << "the tone is there";
  EXPECT_NEAR(FrequencyOf(capture.samples, skip), toneHz_, toneHz_ * 0.02);

  stream->Control(control::kStopDelivering, nullptr);
  SampleRecord* packet = nullptr;
  EXPECT_EQ(stream->GetSample(&packet), E_FAIL);
  EXPECT_EQ(packet, nullptr);
}

TEST_F(WasapiCapture, ChoosesADeviceByNameOrIdAndRefusesAnUnknownOne) {
  std::string error;
  const std::vector<WasapiDevice> devices = ListCaptureDevices(&error);
  ASSERT_FALSE(devices.empty()) << error;
  for (const std::string& which : {devices.front().name, devices.front().id}) {
    WasapiAudioSettings settings;
    settings.device = which;
    Ref<WasapiAudioStream> stream = WasapiAudioStream::Open(settings, &error);
    ASSERT_TRUE(stream) << which << ": " << error;
    EXPECT_EQ(stream->DeviceName(), devices.front().name);
  }
  WasapiAudioSettings unknown;
  unknown.device = "no such microphone";
  error.clear();
  EXPECT_FALSE(WasapiAudioStream::Open(unknown, &error));
  EXPECT_NE(error.find("'no such microphone'"), std::string::npos) << error;
}

TEST_F(WasapiCapture, LoopbackRecordsOrSaysWhyNot) {
  for (const char* name : {"monitor", "loopback"}) {
    WasapiAudioSettings settings;
    settings.device = name;
    std::string error;
    Ref<WasapiAudioStream> stream = WasapiAudioStream::Open(settings, &error);
    if (!stream) {
      std::printf("%s refused: %s\n", name, error.c_str());
      EXPECT_NE(error.find("refuses loopback capture of"), std::string::npos) << error;
      continue;
    }
    stream->Start();
    for (int i = 0; i < 200 && stream->CapturedFrames() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(stream->CapturedFrames(), 0) << name << ": what the output plays";
  }
}

}  // namespace
}  // namespace kelvo::host

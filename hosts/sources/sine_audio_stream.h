// The sine audio source. Samples are "captured" in real time from Start
// on: packet k holds frames k x packetFrames onwards and becomes ready once
// the clock has passed its last frame; its presentation time is the clock
// reading of its first frame in 100-ns units, on the engine's clock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host_clock.h"
#include "host_object.h"
#include "host_ref.h"
#include "sine_generator.h"

namespace kelvo::host {

struct SineAudioSettings {
  int sampleRate = 48000;
  int channels = 2;
  int packetFrames = 480;  // 10 ms at 48 kHz: a packet is ready soon after its last sample
  double frequencyHz = 440.0;
};

class SineAudioStream final : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty> {
 public:
  static Ref<SineAudioStream> Create(const SineAudioSettings& settings, ClockFn clock = SystemClock());

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

  int64_t PacketsDelivered() const;

 private:
  SineAudioStream(const SineAudioSettings& settings, ClockFn clock);

  SineAudioSettings settings_;
  SineGenerator generator_;
  ClockFn clock_;
  mutable std::mutex mutex_;
  bool started_ = false;
  bool stopped_ = false;
  uint64_t startNs_ = 0;
  int64_t nextPacket_ = 0;
  std::vector<int16_t> samples_;
  SampleRecord record_{};
};

}  // namespace kelvo::host

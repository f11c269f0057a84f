// An audio source recorded through WASAPI in shared mode: a capture device
// (the default one, or one chosen by its friendly name or endpoint id), or
// the default output device through loopback (what the desktop plays).
// A thread of its own opens the device, waits on its buffer event (with a
// timeout of one period, since loopback streams signal no event on older
// systems) and drains every packet that is ready, so the queue keeps up
// with the device whatever the scheduler's granularity. Each packet is
// stamped from the device's own capture time (its performance-counter
// position), not from when it arrived. A device that goes away ends this
// stream's packets; Lost() says when and why.
#pragma once

#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "host_clock.h"
#include "host_ref.h"
#include "pcm_device_stream.h"

namespace kelvo::host {

struct WasapiAudioSettings {
  // "default", "monitor" or "loopback" (what the default output plays), or a capture device's friendly name or id
  std::string device = "default";
  int sampleRate = 48000;
  int channels = 2;
  int packetFrames = 480;
};

// How long before now (the performance counter, in 100-ns units) the first
// frame of a packet of `frames` frames was captured, from the device's
// capture stamp (0: none). A first frame is at least the packet's length
// old once the packet is complete: a later stamp (the time the packet was
// handed over, as some audio systems report) counts as that; a missing,
// future or implausibly old one gives the packet's length too.
uint64_t PacketAgeNs(uint64_t counterNow100ns, uint64_t qpcPosition100ns, uint32_t frames, int sampleRate);

class WasapiAudioStream final : public PcmDeviceStream {
 public:
  // Opens the device and starts capturing; null with the reason when it cannot.
  static Ref<WasapiAudioStream> Open(const WasapiAudioSettings& settings, std::string* error,
                                     ClockFn clock = SystemClock());
  ~WasapiAudioStream() override;

  // The device's friendly name, after "default" or "monitor" was resolved.
  const std::string& DeviceName() const { return deviceName_; }
  // Every frame the device delivered so far.
  int64_t CapturedFrames() const { return Queue().CapturedFrames(); }

 private:
  struct Session;
  WasapiAudioStream(const WasapiAudioSettings& settings, ClockFn clock);
  void Run(const std::stop_token& stop, std::promise<std::string>& opened);
  bool OpenSession(Session& session, std::string* error);
  long Drain(Session& session);
  uint64_t CaptureTimeNs(uint64_t qpcPosition100ns, uint32_t frames) const;

  WasapiAudioSettings settings_;
  ClockFn clock_;
  std::string deviceName_;
  bool haveDevicePosition_ = false;  // capture thread only
  uint64_t nextDevicePosition_ = 0;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace kelvo::host

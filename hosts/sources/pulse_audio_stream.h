// An audio source recorded from a PulseAudio source (a microphone, or a
// sink's monitor: what the desktop plays). The server's thread queues what
// it captures; the engine's audio worker takes packets of packetFrames
// frames, each stamped on the engine's clock by the capture's own timing
// (CaptureTimeline), not by when it arrived. A source that goes away ends
// this stream's packets; Lost() says when and why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host_clock.h"
#include "host_ref.h"
#include "pcm_device_stream.h"
#include "pulse_connection.h"

struct pa_stream;

namespace kelvo::host {

struct PulseAudioSettings {
  std::string source = "default";  // "default", "monitor" or a source name
  int sampleRate = 48000;
  int channels = 2;
  int packetFrames = 480;
};

class PulseAudioStream final : public PcmDeviceStream {
 public:
  // Connects and starts capturing; null with the reason when the server or the source is missing.
  static Ref<PulseAudioStream> Open(const PulseAudioSettings& settings, std::string* error,
                                    ClockFn clock = SystemClock());
  ~PulseAudioStream() override;

  // The source's own name, after "default" or "monitor" was resolved.
  const std::string& SourceName() const { return sourceName_; }

 private:
  PulseAudioStream(const PulseAudioSettings& settings, ClockFn clock);
  bool Connect(std::string* error);
  void Disconnect();
  static void OnRead(pa_stream* stream, size_t bytes, void* self);
  static void OnState(pa_stream* stream, void* self);
  void TakeCaptured();

  PulseAudioSettings settings_;
  ClockFn clock_;
  std::unique_ptr<PulseConnection> connection_;
  pa_stream* stream_ = nullptr;
  std::string sourceName_;
};

}  // namespace kelvo::host

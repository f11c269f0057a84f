/*
 * Produces a sine tone in packets of fixed size, released at the pace a real device would capture
 * them. The packet counter alone fixes which frames come next, when they are due and their time
 * stamp, so late calls shift nothing.
 */
#include "sine_audio_stream.h"
#include "pcm_records.h"
#include "stream_id_property.h"

namespace kelvo::host {

Ref<SineAudioStream> SineAudioStream::Create(const SineAudioSettings& settings, ClockFn clock) {
  return Ref<SineAudioStream>::Adopt(new SineAudioStream(settings, std::move(clock)));
}

SineAudioStream::SineAudioStream(const SineAudioSettings& settings, ClockFn clock)
    : settings_(settings),
      generator_(settings.sampleRate, settings.channels, settings.frequencyHz),
      clock_(std::move(clock)),
      samples_(static_cast<size_t>(settings.packetFrames) * settings.channels) {}

HRESULT SineAudioStream::Init() noexcept { return S_OK; }

// The filter starts its source once per recording; a second Start keeps the time line.
HRESULT SineAudioStream::Start() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_) {
    started_ = true;
    startNs_ = clock_();
    nextPacket_ = 0;
  }
  return S_OK;
}

HRESULT SineAudioStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return E_FAIL;
  // Before Start there is no time line, so there is no sample yet, which is not an error.
  if (!started_) return S_OK;
  const int64_t rate = settings_.sampleRate;
  const int64_t firstFrame = nextPacket_ * settings_.packetFrames;
  const int64_t endFrame = firstFrame + settings_.packetFrames;
  // Times are worked out from the frame count, not added up, so rounding does not build up. At
  // 48000 Hz and 480 frames, packet 3 starts at frame 1440 and is due at frame 1920, 40 ms after
  // the start, with a stamp of 30 ms.
  const uint64_t readyNs = startNs_ + static_cast<uint64_t>(endFrame * 1000000000 / rate);
  if (clock_() < readyNs) return S_OK;  // not captured yet
  generator_.Fill(firstFrame, settings_.packetFrames, samples_.data());
  FillPcmPacket(record_, samples_.data(), settings_.packetFrames, settings_.channels, settings_.sampleRate,
                startNs_ + static_cast<uint64_t>(firstFrame * 1000000000 / rate));
  // Moves on by one packet a call, so a caller that fell behind catches up by calling until no
  // sample comes.
  ++nextPacket_;
  *sample = &record_;
  return S_OK;
}

HRESULT SineAudioStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT SineAudioStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  DescribePcmStream(*info, settings_.sampleRate, settings_.channels);
  return S_OK;
}

HRESULT SineAudioStream::Control(uint32_t command, void*) noexcept {
  if (command == control::kStopDelivering) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  return S_OK;
}

HRESULT SineAudioStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  return AnswerStreamId(id, buffer, 0);
}

int64_t SineAudioStream::PacketsDelivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The next packet's index equals the number handed out, as counting starts at 0.
  return nextPacket_;
}

}  // namespace kelvo::host

/*
 * Puts the engine's stream interfaces on top of the capture queue: Start opens it, the stop
 * command closes it, and each sample request takes one packet. The started, stopped and lost
 * states live in the queue, under its lock, so the stream needs none of its own.
 */
#include "pcm_device_stream.h"

#include "pcm_records.h"
#include "stream_id_property.h"

namespace kelvo::host {

PcmDeviceStream::PcmDeviceStream(int sampleRate, int channels, int packetFrames)
    : sampleRate_(sampleRate), channels_(channels), queue_(sampleRate, channels, packetFrames) {}

HRESULT PcmDeviceStream::Init() noexcept { return S_OK; }

HRESULT PcmDeviceStream::Start() noexcept {
  queue_.Start();
  return S_OK;
}

HRESULT PcmDeviceStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = queue_.TakePacket();
  // Having no packet ready is not an error: until the stop, the engine gets S_OK with a null
  // sample.
  return queue_.Stopped() ? E_FAIL : S_OK;
}

HRESULT PcmDeviceStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT PcmDeviceStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  DescribePcmStream(*info, sampleRate_, channels_);
  return S_OK;
}

HRESULT PcmDeviceStream::Control(uint32_t command, void*) noexcept {
  if (command == control::kStopDelivering) queue_.Stop();
  return S_OK;
}

HRESULT PcmDeviceStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  return AnswerStreamId(id, buffer, 0);
}

}  // namespace kelvo::host

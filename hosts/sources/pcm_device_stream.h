// What the audio device streams share: the device's thread fills the
// capture queue; the engine takes its packets once the stream is started
// and gets E_FAIL from the stop on; the stream describes itself as 16-bit
// PCM at the device's rate and channels. A device that goes away ends the
// packets; Lost() says when and why.
#pragma once

#include <optional>
#include <string>

#include "host_object.h"
#include "pcm_capture_queue.h"

namespace kelvo::host {

class PcmDeviceStream : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty> {
 public:
  // Why the device stopped delivering, or nothing while it delivers.
  std::optional<std::string> Lost() const { return queue_.Lost(); }

  HRESULT Init() noexcept final;
  HRESULT Start() noexcept final;
  HRESULT GetSample(SampleRecord** sample) noexcept final;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept final;
  HRESULT GetInfo(StreamInfo* info) noexcept final;
  HRESULT Control(uint32_t command, void* data) noexcept final;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept final;

 protected:
  PcmDeviceStream(int sampleRate, int channels, int packetFrames);
  ~PcmDeviceStream() override = default;

  // What the device's thread pushes its frames and its loss into.
  PcmCaptureQueue& Queue() { return queue_; }
  const PcmCaptureQueue& Queue() const { return queue_; }

 private:
  const int sampleRate_;
  const int channels_;
  PcmCaptureQueue queue_;
};

}  // namespace kelvo::host

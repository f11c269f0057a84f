// The 'mice' source: holds the newest cursor state that a feed (synthetic
// or X11) published, and hands it out when it changed. A shape or an
// event travels once, with the first sample after it was published; the
// payload is the 44-byte record, and its shape address points at the shape
// bytes, which the stream keeps in a buffer of their own.
// GetSample waits up to 50 ms for a change, because the engine's cursor
// worker asks again at once after an empty answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "data_payloads.h"
#include "host_clock.h"
#include "host_object.h"
#include "host_ref.h"

namespace kelvo::host {

struct CursorShape {
  int width = 0;
  int height = 0;
  int hotspotX = 0;
  int hotspotY = 0;
  std::vector<uint8_t> bgra;  // premultiplied, width x height x 4
};

struct CursorState {
  int32_t x = 0;
  int32_t y = 0;
  bool visible = true;
  int32_t event = 0;
};

class CursorStream final : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty> {
 public:
  static Ref<CursorStream> Create(ClockFn clock = SystemClock());

  void Publish(const CursorState& state, const CursorShape* newShape = nullptr);

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

 private:
  explicit CursorStream(ClockFn clock);

  ClockFn clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  uint64_t version_ = 0;
  uint64_t handedVersion_ = 0;
  CursorState state_;
  int32_t pendingEvent_ = 0;
  std::optional<CursorShape> pendingShape_;
  // The last sample's payload and the shape bytes its address points at,
  // kept until the next sample.
  uint8_t payload_[sizeof(CursorPayload)] = {};
  std::vector<uint8_t> shape_;
  SampleRecord record_{};
};

}  // namespace kelvo::host

// The screen as a video source over a ScreenGrabber: each frame the engine
// takes is one grab, copied into the stream's own top-down 32-bit B G R A
// bitmap (FOURCC 'ARGB'), with the cursor drawn in when the stream was
// given an overlay. The engine converts, scales and crops.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "cursor_overlay.h"
#include "frame_stats.h"
#include "host_clock.h"
#include "host_object.h"
#include "host_ref.h"
#include "screen_grabber.h"

namespace kelvo::host {

class ScreenGrabStream final : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty> {
 public:
  static Ref<ScreenGrabStream> Create(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<FrameStats> stats,
                                      ClockFn clock = SystemClock());

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::string Method() const { return grabber_->Method(); }
  // Before the recording starts.
  void DrawCursor(std::shared_ptr<CursorOverlay> overlay) { overlay_ = std::move(overlay); }

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

 private:
  ScreenGrabStream(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<FrameStats> stats, ClockFn clock);
  ~ScreenGrabStream() override = default;

  std::unique_ptr<ScreenGrabber> grabber_;
  std::shared_ptr<FrameStats> stats_;
  ClockFn clock_;
  std::shared_ptr<CursorOverlay> overlay_;
  const int width_;
  const int height_;
  std::mutex mutex_;
  bool stopped_ = false;
  bool grabbed_ = false;
  std::vector<uint8_t> frame_;
  SampleRecord record_{};
};

}  // namespace kelvo::host

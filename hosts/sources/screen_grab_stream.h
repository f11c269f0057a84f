// The screen as a video source over a ScreenGrabber: each frame the engine
// takes is one grab, copied into the stream's own top-down 32-bit B G R A
// bitmap (FOURCC 'ARGB'), with the cursor drawn in when the stream was
// given an overlay. The engine converts, scales and crops.
#pragma once

#include <memory>
#include <vector>

#include "host_ref.h"
#include "screen_grabber.h"
#include "screen_stream.h"

namespace kelvo::host {

class ScreenGrabStream final : public ScreenStream {
 public:
  static Ref<ScreenGrabStream> Create(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<FrameStats> stats,
                                      ClockFn clock = SystemClock());

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::string Method() const { return grabber_->Method(); }
  using ScreenStream::DrawCursor;

 private:
  ScreenGrabStream(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<FrameStats> stats, ClockFn clock);
  ~ScreenGrabStream() override = default;
  std::optional<Picture> Pull() override;

  std::unique_ptr<ScreenGrabber> grabber_;
  const int width_;
  const int height_;
  bool grabbed_ = false;
  std::vector<uint8_t> frame_;
};

}  // namespace kelvo::host

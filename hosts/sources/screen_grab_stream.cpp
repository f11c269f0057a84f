/*
 * Feeds the base stream's GetSample from a grabber, keeping the last good picture in a buffer of
 * its own to repeat when a grab fails.
 */
#include "screen_grab_stream.h"

#include <cstring>

namespace kelvo::host {

Ref<ScreenGrabStream> ScreenGrabStream::Create(std::unique_ptr<ScreenGrabber> grabber,
                                               std::shared_ptr<FrameStats> stats, ClockFn clock) {
  return Ref<ScreenGrabStream>::Adopt(new ScreenGrabStream(std::move(grabber), std::move(stats), std::move(clock)));
}

ScreenGrabStream::ScreenGrabStream(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<FrameStats> stats,
                                   ClockFn clock)
    : ScreenStream(std::move(stats), std::move(clock)),
      grabber_(std::move(grabber)),
      width_(grabber_->Width()),
      height_(grabber_->Height()),
      frame_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {}

std::optional<ScreenStream::Picture> ScreenGrabStream::Pull() {
  // A failed grab repeats the last picture; before the first there is none to give.
  if (const uint8_t* pixels = grabber_->Grab()) {
    // The grabber's pixels hold only until its next call, and the copy gives the base class memory
    // it may draw the cursor into.
    std::memcpy(frame_.data(), pixels, frame_.size());
    grabbed_ = true;
  }
  if (!grabbed_) return std::nullopt;
  return Picture{.pixels = frame_.data(), .width = width_, .height = height_};
}

}  // namespace kelvo::host

#include "screen_grab_stream.h"

#include <cstring>

#include "frame_image.h"

namespace kelvo::host {

Ref<ScreenGrabStream> ScreenGrabStream::Create(std::unique_ptr<ScreenGrabber> grabber,
                                               std::shared_ptr<FrameStats> stats, ClockFn clock) {
  return Ref<ScreenGrabStream>::Adopt(new ScreenGrabStream(std::move(grabber), std::move(stats), std::move(clock)));
}

ScreenGrabStream::ScreenGrabStream(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<FrameStats> stats,
                                   ClockFn clock)
    : grabber_(std::move(grabber)),
      stats_(std::move(stats)),
      clock_(std::move(clock)),
      width_(grabber_->Width()),
      height_(grabber_->Height()),
      frame_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {}

HRESULT ScreenGrabStream::Init() noexcept { return S_OK; }
HRESULT ScreenGrabStream::Start() noexcept { return S_OK; }

HRESULT ScreenGrabStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return E_FAIL;
  // A failed grab repeats the last picture; before the first there is none to give.
  if (const uint8_t* pixels = grabber_->Grab()) {
    std::memcpy(frame_.data(), pixels, frame_.size());
    grabbed_ = true;
  }
  if (!grabbed_) return S_OK;
  if (overlay_) overlay_->Draw(frame_.data(), width_, height_, width_ * 4);
  DescribeBitmap(&record_, width_, height_, 32, 0, static_cast<uint32_t>(frame_.size()), frame_.data());
  if (stats_) stats_->OnFrame(clock_());
  *sample = &record_;
  return S_OK;
}

HRESULT ScreenGrabStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT ScreenGrabStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->streamType = kStreamTypeVideo;
  info->fourcc = MakeFourcc("ARGB");
  info->width = info->referenceWidth = width_;
  info->height = info->referenceHeight = height_;
  return S_OK;
}

HRESULT ScreenGrabStream::Control(uint32_t command, void* data) noexcept {
  if (command == control::kStopDelivering) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  } else if (command == control::kFrameRate && data && stats_) {
    stats_->SetFrameRate(*static_cast<const double*>(data));
  }
  // The screen has one format; the engine converts and crops.
  return S_OK;
}

HRESULT ScreenGrabStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  if (!buffer) return E_POINTER;
  if (id != kPropertyStreamId) return E_FAIL;
  buffer->streamId = 0;
  return S_OK;
}

}  // namespace kelvo::host

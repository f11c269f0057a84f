/*
 * Runs each frame through one path: pull the picture, draw the cursor into it, describe it in the
 * shared record and count it. The record points at the pulled pixels without copying them, so a
 * sample holds only until the next GetSample.
 */
#include "screen_stream.h"

#include <cstring>

#include "frame_image.h"
#include "stream_id_property.h"

namespace kelvo::host {

ScreenStream::ScreenStream(std::shared_ptr<FrameStats> stats, ClockFn clock)
    : stats_(std::move(stats)), clock_(std::move(clock)) {}

HRESULT ScreenStream::Init() noexcept { return S_OK; }
HRESULT ScreenStream::Start() noexcept { return S_OK; }

HRESULT ScreenStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // After the stop the caller gets a failure, unlike a frame that is merely missing, which is S_OK
  // with a null sample.
  if (stopped_) return E_FAIL;
  const std::optional<Picture> picture = Pull();
  if (!picture) return S_OK;
  const int stride = picture->width * 4;
  if (overlay_) overlay_->Draw(picture->pixels, picture->width, picture->height, stride, picture->left, picture->top);
  // A 1920 by 1080 picture has a stride of 7680 and 8294400 bytes.
  DescribeBitmap(&record_, picture->width, picture->height, 32, 0,
                 static_cast<uint32_t>(static_cast<size_t>(stride) * static_cast<size_t>(picture->height)),
                 picture->pixels);
  if (stats_) stats_->OnFrame(clock_());
  *sample = &record_;
  return S_OK;
}

// Nothing to free: the record belongs to the stream and is used again.
HRESULT ScreenStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT ScreenStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->streamType = kStreamTypeVideo;
  info->fourcc = MakeFourcc("ARGB");
  info->width = info->referenceWidth = Width();
  info->height = info->referenceHeight = Height();
  return S_OK;
}

HRESULT ScreenStream::Control(uint32_t command, void* data) noexcept {
  if (command == control::kStopDelivering) {
    // Waits for a GetSample under way, so no pull runs once this returns.
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  } else if (command == control::kFrameRate && data && stats_) {
    stats_->SetFrameRate(*static_cast<const double*>(data));
  }
  return S_OK;
}

HRESULT ScreenStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  return AnswerStreamId(id, buffer, 0);
}

}  // namespace kelvo::host

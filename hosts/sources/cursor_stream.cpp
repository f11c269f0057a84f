#include "cursor_stream.h"

#include <chrono>
#include <cstring>

#include "stream_id_property.h"

namespace kelvo::host {

Ref<CursorStream> CursorStream::Create(ClockFn clock) {
  return Ref<CursorStream>::Adopt(new CursorStream(std::move(clock)));
}

CursorStream::CursorStream(ClockFn clock) : clock_(std::move(clock)) {}

void CursorStream::Publish(const CursorState& state, const CursorShape* newShape) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    if (state.event != 0) pendingEvent_ = state.event;
    if (newShape) pendingShape_ = *newShape;
    ++version_;
  }
  changed_.notify_all();
}

HRESULT CursorStream::Init() noexcept { return S_OK; }
HRESULT CursorStream::Start() noexcept { return S_OK; }

HRESULT CursorStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_ || version_ != handedVersion_; });
    if (stopped_) return E_FAIL;
    if (version_ == handedVersion_) return S_OK;
    handedVersion_ = version_;
    CursorPayload payload{};
    payload.x = state_.x;
    payload.y = state_.y;
    payload.flags = state_.visible ? kCursorVisible : 0;
    payload.event = pendingEvent_;
    pendingEvent_ = 0;
    if (pendingShape_) {
      // The shape travels behind the record's address, in a buffer of its own.
      shape_ = std::move(pendingShape_->bgra);
      payload.shapeWidth = pendingShape_->width;
      payload.shapeHeight = pendingShape_->height;
      payload.hotspotX = pendingShape_->hotspotX;
      payload.hotspotY = pendingShape_->hotspotY;
      payload.shapeBytes = static_cast<int32_t>(shape_.size());
      payload.shape = shape_.data();
      pendingShape_.reset();
    }
    std::memcpy(&payload_, &payload, sizeof payload);
    std::memset(&record_, 0, sizeof record_);
    record_.data.payload = payload_;
    record_.data.length = static_cast<int32_t>(sizeof payload_);
    record_.presentationTime = record_.decodeTime = static_cast<int64_t>(clock_() / 100);
  } catch (...) {
    return E_FAIL;
  }
  *sample = &record_;
  return S_OK;
}

HRESULT CursorStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT CursorStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->streamType = kStreamTypeExtraData;
  info->fourcc = fourcc::kMouse;
  return S_OK;
}

HRESULT CursorStream::Control(uint32_t command, void*) noexcept {
  if (command == control::kStopDelivering) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  return S_OK;
}

HRESULT CursorStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  return AnswerStreamId(id, buffer, 0);
}

}  // namespace kelvo::host

/*
 * Acts as a host's video stream whose answers come from options and whose frames come from a queue
 * filled by the test. GetSample does not wait for a frame: with an empty queue it repeats the last
 * one or returns null with S_OK. It blocks only between Hold and Open, which lets a test stop a
 * reader at a known point. Frames handed out are kept alive in handedOut_ until ReleaseSample.
 */
#include "host_video_stream.h"

#include <algorithm>
#include <chrono>

#include "kelvo/identifiers.h"

namespace kelvo::test {

HostVideoStream::HostVideoStream(const HostVideoOptions& options) : options_(options) {}

HRESULT HostVideoStream::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_ICaptureStreamEx)) {
    *out = static_cast<ICaptureStreamEx*>(this);
  } else if (SameGuid(iid, IID_ICaptureStreamControl) && options_.answersControl) {
    *out = static_cast<ICaptureStreamControl*>(this);
  } else if (SameGuid(iid, IID_ICaptureStreamProperty) && options_.answersProperty) {
    *out = static_cast<ICaptureStreamProperty*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG HostVideoStream::AddRef() noexcept { return ++references_; }

ULONG HostVideoStream::Release() noexcept {
  const ULONG remaining = --references_;
  // Runs before the delete, so the callback still sees a live object, even at zero.
  if (onRelease_) onRelease_(remaining);
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT HostVideoStream::Start() noexcept {
  ++startCalls_;
  return options_.startResult;
}

HRESULT HostVideoStream::GetSample(SampleRecord** sample) noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  ++getSampleCalls_;
  // Announced before the wait, so WaitForGetSampleCalls sees a call that is still held.
  changed_.notify_all();
  changed_.wait(lock, [&] { return !held_; });
  std::shared_ptr<HostFrame> frame;
  if (!queue_.empty()) {
    frame = queue_.front();
    queue_.pop_front();
    last_ = frame;
  } else if (options_.repeatLastFrame) {
    // Null until a queued frame has been handed out.
    frame = last_;
  }
  *sample = frame ? &frame->record : nullptr;
  if (frame) {
    // A repeated frame gets one entry per delivery, so each needs its own release and outstanding_
    // stays balanced.
    handedOut_.push_back(frame);
    ++framesHandedOut_;
    ++outstanding_;
  }
  return S_OK;
}

HRESULT HostVideoStream::ReleaseSample(SampleRecord* sample) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts null and unknown pointers too, unlike outstanding_, which drops only for a frame found.
  ++releaseSampleCalls_;
  if (!sample) return S_OK;
  const auto found = std::find_if(handedOut_.begin(), handedOut_.end(),
                                  [&](const std::shared_ptr<HostFrame>& f) { return &f->record == sample; });
  if (found != handedOut_.end()) {
    handedOut_.erase(found);
    --outstanding_;
  }
  return S_OK;
}

HRESULT HostVideoStream::GetInfo(StreamInfo* info) noexcept {
  // A configured failure leaves the caller's info untouched.
  if (options_.infoResult != S_OK) return options_.infoResult;
  *info = StreamInfo{};
  info->streamType = options_.streamType;
  info->fourcc = options_.fourcc;
  info->width = options_.width;
  info->height = options_.height;
  info->referenceWidth = options_.referenceWidth;
  info->referenceHeight = options_.referenceHeight;
  return S_OK;
}

HRESULT HostVideoStream::Control(uint32_t command, void* /*data*/) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded even when the configured result is a failure.
  controls_.push_back(command);
  return options_.controlResult;
}

HRESULT HostVideoStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  if (id != 0) return E_FAIL;
  buffer->streamId = options_.propertyValue;
  return S_OK;
}

void HostVideoStream::Queue(std::shared_ptr<HostFrame> frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // No notification, since GetSample does not wait on the queue.
  queue_.push_back(std::move(frame));
}

void HostVideoStream::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = true;
}

void HostVideoStream::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

bool HostVideoStream::WaitForGetSampleCalls(int n) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return getSampleCalls_.load() >= n; });
}

std::vector<uint32_t> HostVideoStream::Controls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_;
}

}  // namespace kelvo::test

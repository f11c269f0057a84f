/*
 * Plays a host stream that delivers by calling a registered handler, on whichever thread the test
 * calls Push. The mutex guards the handler and the registration history, but is not held during
 * delivery.
 */
#include "streams/frame_push_source.h"

#include "kelvo/identifiers.h"

namespace kelvo::test {

FramePushSource::FramePushSource(int32_t width, int32_t height) { SetVideoSize(width, height); }

void* FramePushSource::FindInterface(REFIID iid) noexcept {
  // The cast picks the IFramePushSource part of the object; the untyped result must point at
  // exactly that part.
  if (SameGuid(iid, IID_IFramePushSource)) return static_cast<IFramePushSource*>(this);
  return StreamDoubleBase::FindInterface(iid);
}

HRESULT FramePushSource::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  return S_OK;
}

HRESULT FramePushSource::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT FramePushSource::RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = ComPtr<ICaptureStreamPushFrameHandler>(handler);
  registrations_.push_back(handler != nullptr);
  return S_OK;
}

HRESULT FramePushSource::Push(SampleRecord* frame) noexcept {
  // The local reference keeps the handler alive, and calling it unlocked lets it unregister from
  // inside PushFrame without deadlock.
  ComPtr<ICaptureStreamPushFrameHandler> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = handler_;
  }
  return handler ? handler->PushFrame(frame) : E_FAIL;
}

ICaptureStreamPushFrameHandler* FramePushSource::Handler() const noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adds no reference, so the pointer is good only while something else holds the handler.
  return handler_.Get();
}

std::vector<bool> FramePushSource::Registrations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registrations_;
}

}  // namespace kelvo::test

/*
 * Accepts push-handler calls, answers them with success and logs the pushed frames under a mutex,
 * so a test can read a copy of the log while another thread pushes.
 */
#include "streams/recording_push_handler.h"

#include "kelvo/identifiers.h"

namespace kelvo::test {

void* RecordingPushHandler::FindInterface(REFIID iid) noexcept {
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_ICaptureStreamPushFrameHandler)) {
    return static_cast<ICaptureStreamPushFrameHandler*>(this);
  }
  return nullptr;
}

HRESULT RecordingPushHandler::EnablePushMode() noexcept { return S_OK; }

HRESULT RecordingPushHandler::PushFrame(SampleRecord* frame) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // The times are copied now because the frame may change after the call; a null frame is logged
  // too, with both times 0.
  pushed_.push_back({frame, frame ? frame->presentationTime : 0, frame ? frame->decodeTime : 0});
  return S_OK;
}

HRESULT RecordingPushHandler::SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  next_ = ComPtr<ICaptureStreamPushFrameHandler>(next);
  return S_OK;
}

std::vector<RecordingPushHandler::PushedFrame> RecordingPushHandler::Pushed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pushed_;
}

}  // namespace kelvo::test

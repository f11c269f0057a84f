/*
 * Keeps a handler's loop on a thread held under a mutex; a new registration, a stop or destruction
 * ends it by stop request and join.
 */
#include "push_thread.h"

#include <utility>

namespace kelvo::host {

PushThread::PushThread(Loop loop) : loop_(std::move(loop)) {}

PushThread::~PushThread() { Stop(); }

HRESULT PushThread::Register(ICaptureStreamPushFrameHandler* handler) noexcept {
  Stop();
  if (!handler) return S_OK;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    thread_ = std::jthread([this, shared = Ref<ICaptureStreamPushFrameHandler>::Share(handler)](
                               const std::stop_token& stop) { loop_(stop, shared); });
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

// Not for the loop's own thread: joining itself would throw, which noexcept turns into
// termination.
void PushThread::Stop() noexcept {
  std::jthread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread = std::move(thread_);
  }
  thread.request_stop();
  if (thread.joinable()) thread.join();
}

}  // namespace kelvo::host

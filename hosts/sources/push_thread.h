// The thread that pushes a source's frames to the engine's push handler.
// Registering a handler stops and joins the last one's thread, then runs
// the loop for the new handler on a thread of its own; a null handler only
// stops. The join happens outside the lock, so a loop may take its
// source's own locks. Stopped and joined when it goes.
#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "host_ref.h"

namespace kelvo::host {

class PushThread {
 public:
  // Runs until the stop is requested (or it has nothing more to push).
  using Loop = std::function<void(const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler)>;

  explicit PushThread(Loop loop);
  ~PushThread();
  PushThread(const PushThread&) = delete;
  PushThread& operator=(const PushThread&) = delete;

  // E_FAIL when no thread could be started.
  HRESULT Register(ICaptureStreamPushFrameHandler* handler) noexcept;
  void Stop() noexcept;

 private:
  const Loop loop_;
  std::mutex mutex_;
  std::jthread thread_;
};

}  // namespace kelvo::host

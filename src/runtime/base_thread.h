// BaseThread: one worker thread with a stop signal and an exit signal.
// Filters and sources inherit it and supply Run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/native_thread.h"
#include "platform/event.h"

namespace kelvo::filters {

class BaseThread {
 public:
  enum State : int32_t { kIdle = 0, kRunning = 1, kFinished = 3 };

  BaseThread();
  // Ends the thread (request stop, join) before the events go.
  virtual ~BaseThread();
  BaseThread(const BaseThread&) = delete;
  BaseThread& operator=(const BaseThread&) = delete;

  // Starts a new worker unless one is running.
  bool StartThread() noexcept;
  // Signals the stop event when running; false and no signal otherwise.
  bool RequestStop() noexcept;
  bool StopRequested() noexcept { return stopEvent_.IsSignalled(); }
  // Waits for a running worker to end.
  void Join() noexcept;

  State ThreadState() const noexcept { return state_.load(); }

 protected:
  // The thread body; every derived class must supply its own and return
  // soon after StopRequested becomes true.
  virtual void Run() = 0;

  // The destruction steps, for derived destructors whose Run uses their own
  // members: after this no worker runs.
  void EndThread() noexcept;

  // A stack size other than the default; an impossible size makes the
  // start fail, which is how the failure path is exercised.
  void SetThreadStackSize(size_t bytes) noexcept { stackSize_ = bytes; }

 private:
  static unsigned ThreadEntry(void* argument);

  platform::NativeThread thread_;
  std::atomic<int32_t> joined_{1};
  platform::Event stopEvent_;
  platform::Event exitEvent_;
  std::atomic<State> state_{kIdle};
  size_t stackSize_ = 0;
};

}  // namespace kelvo::filters

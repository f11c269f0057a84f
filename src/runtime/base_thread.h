// BaseThread: one worker thread with a stop signal and an exit signal, the
// start hand-shake between the worker and its starter, and the wake-up of
// whatever waits on the worker when it is asked to stop. Filters and
// sources inherit it and supply Run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/native_thread.h"
#include "platform/event.h"

namespace kelvo::runtime {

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

  // May override. Runs on the stopping thread, from WakeForStop (so from
  // every stop path, after its stop request) and from EndThread (so from
  // the derived destructor that calls it), whether or not a worker runs,
  // possibly more than once per stop; never from ~BaseThread. An override
  // wakes every wait of its own that would keep the worker or a consumer
  // of the worker's output from seeing the stop (a consumer waiting for a
  // frame, a worker waiting for a request or a resume), by signalling only:
  // it must not wait for the worker, nor for a lock a consumer may hold.
  // The default wakes nothing.
  virtual void WakeWaitersOnStop() noexcept {}

  // The start hand-shake, starter's side: starts the worker and returns
  // once it has signalled ready or its body has ended, without a time
  // limit. False at once, with no wait, when no new thread began (one runs
  // already, or the start failed): no ready signal would come.
  bool StartThreadAndAwaitReady() noexcept;
  // Lets a worker waiting for go proceed.
  void SignalGo() noexcept { goEvent_.Signal(); }
  // The worker's side: ready, then go (without a time limit; WakeForStop
  // lets it through as well, after which StopRequested is true).
  void SignalReady() noexcept { readyEvent_.Signal(); }
  void WaitForGo() noexcept { goEvent_.Wait(); }
  void SignalReadyAndWaitForGo() noexcept {
    SignalReady();
    WaitForGo();
  }

  // After a stop request: releases both sides of the hand-shake (a worker
  // that never got go, a starter still waiting for ready), then calls
  // WakeWaitersOnStop.
  void WakeForStop() noexcept;

  // The destruction steps (request stop, WakeForStop, join), for derived
  // destructors whose Run uses their own members: after this no worker runs.
  void EndThread() noexcept;

  // A stack size other than the default; an impossible size makes the
  // start fail, which is how the failure path is exercised.
  void SetThreadStackSize(size_t bytes) noexcept { stackSize_ = bytes; }

 private:
  static unsigned ThreadEntry(void* argument);
  void ReleaseHandshake() noexcept;
  void JoinAndClose() noexcept;

  common::NativeThread thread_;
  std::atomic<int32_t> joined_{1};
  platform::Event stopEvent_;
  platform::Event exitEvent_;
  std::atomic<State> state_{kIdle};
  size_t stackSize_ = 0;
  // The hand-shake: the worker has begun; the worker may proceed.
  platform::Event readyEvent_;
  platform::Event goEvent_;
};

}  // namespace kelvo::runtime

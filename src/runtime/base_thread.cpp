#include "runtime/base_thread.h"

#include "platform/com_thread.h"
#include "platform/system_clock.h"

namespace kelvo::runtime {

BaseThread::BaseThread()
    : stopEvent_(platform::EventReset::kManual, true),
      exitEvent_(platform::EventReset::kManual, true),
      readyEvent_(platform::EventReset::kAutomatic, false),
      goEvent_(platform::EventReset::kAutomatic, false) {}

// The derived parts are gone here: only the base's own waits are woken.
BaseThread::~BaseThread() {
  RequestStop();
  ReleaseHandshake();
  JoinAndClose();
}

bool BaseThread::StartThread() noexcept {
  const State previous = state_.load();
  if (previous == kRunning) return false;
  stopEvent_.Unsignal();
  exitEvent_.Unsignal();
  thread_.Close();  // a finished thread is not waited for
  // The hand-shake begins afresh: an ended body's ready signal is stale.
  readyEvent_.Unsignal();
  goEvent_.Unsignal();
  // Running must be in place before the new thread can set finished.
  state_.store(kRunning);
  if (!thread_.Start(&ThreadEntry, this, stackSize_)) {
    state_.store(previous);
    stopEvent_.Signal();
    exitEvent_.Signal();
    return false;
  }
  joined_.store(0);
  platform::SleepMilliseconds(1);
  return true;
}

bool BaseThread::RequestStop() noexcept {
  if (state_.load() != kRunning) return false;
  stopEvent_.Signal();
  return true;
}

void BaseThread::Join() noexcept {
  if (state_.load() != kRunning) return;
  if (exitEvent_.Wait() && thread_.Wait()) joined_.store(1);
}

bool BaseThread::StartThreadAndAwaitReady() noexcept {
  // Also when a worker runs already: a go not yet taken is withdrawn.
  readyEvent_.Unsignal();
  goEvent_.Unsignal();
  if (!StartThread()) return false;
  readyEvent_.Wait();
  return true;
}

void BaseThread::ReleaseHandshake() noexcept {
  readyEvent_.Signal();
  goEvent_.Signal();
}

void BaseThread::WakeForStop() noexcept {
  ReleaseHandshake();
  WakeWaitersOnStop();
}

void BaseThread::EndThread() noexcept {
  RequestStop();
  WakeForStop();
  JoinAndClose();
}

void BaseThread::JoinAndClose() noexcept {
  Join();
  if (joined_.load() == 0 && thread_.Wait()) joined_.store(1);
  state_.store(kIdle);
  thread_.Close();
}

unsigned BaseThread::ThreadEntry(void* argument) {
  platform::InitializeCom();
  if (argument) {
    auto* self = static_cast<BaseThread*>(argument);
    self->Run();
    // A body that ended without signalling ready must not strand its starter.
    self->readyEvent_.Signal();
    self->exitEvent_.Signal();
    self->state_.store(kFinished);
  }
  platform::UninitializeCom();
  return 0;
}

}  // namespace kelvo::runtime

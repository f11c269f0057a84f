/*
 * Passes each operation to a kernel event object, which keeps the signalled state and does the
 * automatic reset itself.
 */
#include <windows.h>

#include "platform/event.h"

namespace kelvo::platform {

Event::Event(EventReset reset, bool initiallySignalled)
    : handle_(CreateEventW(nullptr, reset == EventReset::kManual, initiallySignalled, nullptr)) {}

Event::~Event() {
  if (handle_) CloseHandle(handle_);
}

void Event::Signal() noexcept { SetEvent(handle_); }

void Event::Unsignal() noexcept { ResetEvent(handle_); }

bool Event::Wait(uint32_t timeoutMs) noexcept {
  const DWORD timeout = timeoutMs == kWaitForever ? INFINITE : timeoutMs;
  // A time-out and a failed wait both come back as false.
  return WaitForSingleObject(handle_, timeout) == WAIT_OBJECT_0;
}

}  // namespace kelvo::platform

#include <windows.h>
#include <process.h>
#include <climits>

#include "common/native_thread.h"

namespace kelvo::common {

bool NativeThread::Start(Entry entry, void* argument, size_t stackSize) noexcept {
  Close();
  if (stackSize > UINT_MAX) return false;  // more than the C runtime can ask for
  // Threads come from the C runtime so that its per-thread state is set up.
  const uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stackSize), entry, argument, 0, nullptr);
  if (thread == 0) return false;
  handle_ = reinterpret_cast<void*>(thread);
  return true;
}

bool NativeThread::Wait() noexcept {
  if (!handle_) return false;
  return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
}

void NativeThread::Close() noexcept {
  if (!handle_) return;
  CloseHandle(handle_);
  handle_ = nullptr;
}

uint32_t CurrentThreadId() noexcept { return GetCurrentThreadId(); }

}  // namespace kelvo::common

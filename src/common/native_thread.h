// A thread of the C runtime with the life of a Windows thread handle: it can
// be waited for any number of times and closed without being waited for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::common {

class NativeThread {
 public:
  using Entry = unsigned (*)(void* argument);

  NativeThread() = default;
  ~NativeThread() { Close(); }
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  // Starts a thread (default security, not suspended); false when the
  // system refuses. A stack size of 0 takes the default.
  bool Start(Entry entry, void* argument, size_t stackSize = 0) noexcept;
  // Waits without limit for the thread to end; true once it has.
  bool Wait() noexcept;
  // Drops the handle; a thread still running goes on by itself.
  void Close() noexcept;
  bool IsOpen() const noexcept { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

uint32_t CurrentThreadId() noexcept;

}  // namespace kelvo::common

// A Windows-style event: manual or automatic reset, waited on with or
// without a time-out.
#pragma once

#include <cstdint>

namespace kelvo::platform {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

enum class EventReset { kManual, kAutomatic };

class Event {
 public:
  Event(EventReset reset, bool initiallySignalled);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Signal() noexcept;
  void Unsignal() noexcept;
  // True when the event was signalled within the time-out. An automatic-reset
  // event is unsignalled again by the wait that it releases, so one Signal
  // releases exactly one waiter.
  bool Wait(uint32_t timeoutMs = kWaitForever) noexcept;
  // A wait with zero time-out.
  bool IsSignalled() noexcept { return Wait(0); }

 private:
  void* handle_;
};

}  // namespace kelvo::platform

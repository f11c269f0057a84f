// The recording's own time line as the host keeps it: time since the
// engine started, with paused time cut out. Keystroke and marker items
// are written with the time stamps their source gives them, so the host
// stamps them on this time line, as the engine does its own streams.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "host_clock.h"

namespace kelvo::host {

class RecordingClock {
 public:
  explicit RecordingClock(ClockFn clock = SystemClock());

  void Start();
  void Pause();
  void Resume();

  bool Paused() const;
  // 100-ns units since Start without paused time; 0 before Start, frozen while paused.
  int64_t Now100ns() const;
  // Now100ns while the recording runs; empty before Start and while paused.
  // One lock, so the answer cannot straddle a Start, Pause or Resume.
  std::optional<int64_t> RunningNow100ns() const;

 private:
  int64_t NowLocked(uint64_t now) const;

  ClockFn clock_;
  mutable std::mutex mutex_;
  bool running_ = false;
  bool paused_ = false;
  uint64_t startNs_ = 0;
  uint64_t pauseStartNs_ = 0;
  uint64_t pausedTotalNs_ = 0;
};

}  // namespace kelvo::host

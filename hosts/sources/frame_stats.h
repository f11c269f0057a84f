// What a video source has handed to the engine: frames, and how regularly
// the engine came for them. A pull interval above 1.5 nominal intervals
// counts as a late frame.
#pragma once

#include <cstdint>
#include <mutex>

namespace kelvo::host {

class FrameStats {
 public:
  struct Snapshot {
    int64_t frames = 0;
    int64_t late = 0;
    double maxLateMs = 0.0;  // largest excess of an interval over the nominal one
  };

  void SetFrameRate(double framesPerSecond);
  void OnFrame(uint64_t nowNs);
  // The next frame starts a new run of intervals (after a pause).
  void Rebase();
  Snapshot Read() const;

 private:
  mutable std::mutex mutex_;
  Snapshot counts_;
  uint64_t intervalNs_ = 0;
  uint64_t lastNs_ = 0;
};

}  // namespace kelvo::host

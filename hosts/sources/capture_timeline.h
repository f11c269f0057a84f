// Time stamps for a capture device's samples on the engine's clock. The
// device's own sample count is the time line: frame n lies n / rate after
// the anchor, however late its data reached the host. The anchor is the
// first capture time the device reported (arrival minus its latency); a
// later report that strays further than the resync limit (clock drift over
// a long recording, an overrun that lost data) moves the anchor to it.
#pragma once

#include <cstdint>

namespace kelvo::host {

class CaptureTimeline {
 public:
  CaptureTimeline(int sampleRate, uint64_t resyncNs);

  // Frame `frame` of the capture was taken at capturedNs, as the device reports.
  void Observe(int64_t frame, uint64_t capturedNs);
  bool Anchored() const { return anchored_; }
  // The capture time of a frame: valid once anchored.
  uint64_t StampNs(int64_t frame) const;
  int Resyncs() const { return resyncs_; }

 private:
  int sampleRate_;
  uint64_t resyncNs_;
  bool anchored_ = false;
  int64_t anchorFrame_ = 0;
  uint64_t anchorNs_ = 0;
  int resyncs_ = 0;
};

}  // namespace kelvo::host

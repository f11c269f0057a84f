// The queue between a capture device's thread and the engine's audio
// worker, for a device that delivers interleaved signed 16-bit frames in
// runs of any length. Each run comes with the time its first frame was
// taken; the device's own frame count is the time line (CaptureTimeline),
// so packets are stamped by the capture's timing, not by their arrival.
// The worker takes packets of packetFrames frames; after a loss the last
// partial packet still goes out. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture_timeline.h"
#include "kelvo/records.h"

namespace kelvo::host {

class PcmCaptureQueue {
 public:
  PcmCaptureQueue(int sampleRate, int channels, int packetFrames);

  // frames frames, the first taken at capturedNs of the engine's clock;
  // null samples stand for silence (a hole the device reported).
  void Push(const int16_t* samples, int64_t frames, uint64_t capturedNs);
  // Packets are handed out only after Start.
  void Start();
  // The engine told the stream to stop: nothing more is queued or handed out.
  void Stop();
  bool Stopped() const;
  // The device stopped delivering; the first reason stays.
  void MarkLost(const std::string& reason);
  std::optional<std::string> Lost() const;

  // The next whole packet, or null; the record and its samples stay valid until the next call.
  SampleRecord* TakePacket();
  int64_t CapturedFrames() const;

 private:
  int sampleRate_;
  int channels_;
  int packetFrames_;
  mutable std::mutex mutex_;
  CaptureTimeline timeline_;
  bool started_ = false;
  bool stopped_ = false;
  std::optional<std::string> lost_;
  int64_t capturedFrames_ = 0;  // every frame the device delivered, holes included
  int64_t queueFirstFrame_ = 0;
  std::vector<int16_t> queue_;  // interleaved, from queueFirstFrame_ on
  std::vector<int16_t> samples_;
  SampleRecord record_{};
};

}  // namespace kelvo::host

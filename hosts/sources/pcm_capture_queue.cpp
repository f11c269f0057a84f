/*
 * Holds interleaved 16-bit frames between a capture thread that pushes runs and an engine thread
 * that takes packets. Frame numbers tie both ends together: a push reports its first frame's
 * number and time to the time line, and a packet gets its stamp by looking up the number of its
 * own first frame. One mutex guards the queue, the counters and the flags.
 */
#include "pcm_capture_queue.h"

#include <algorithm>

#include "pcm_records.h"

namespace kelvo::host {

namespace {

// A report that strays this far from the frame count moves the time line.
constexpr uint64_t kResyncNs = 30'000'000;
// Captured before Start, or not taken by the engine: at most this much is kept.
constexpr int64_t kQueueLimitMs = 1000;

}  // namespace

PcmCaptureQueue::PcmCaptureQueue(int sampleRate, int channels, int packetFrames)
    : sampleRate_(sampleRate),
      channels_(channels),
      packetFrames_(packetFrames),
      timeline_(sampleRate, kResyncNs),
      samples_(static_cast<size_t>(packetFrames) * channels) {}

void PcmCaptureQueue::Push(const int16_t* samples, int64_t frames, uint64_t capturedNs) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return;
  timeline_.Observe(capturedFrames_, capturedNs);
  // In a queue that holds frames this number moves only by takes and drops; an empty queue starts
  // again at the run about to be added.
  if (queue_.empty()) queueFirstFrame_ = capturedFrames_;
  const auto count = static_cast<size_t>(frames * channels_);
  if (samples) {
    queue_.insert(queue_.end(), samples, samples + count);
  } else {
    queue_.insert(queue_.end(), count, int16_t{0});
  }
  capturedFrames_ += frames;
  const int64_t limit = sampleRate_ * kQueueLimitMs / 1000;
  const int64_t queued = static_cast<int64_t>(queue_.size()) / channels_;
  if (queued > limit) {
    // The oldest frames go, and the first frame's number moves with them so that later stamps
    // still fit. At 48000 Hz the limit is 48000 frames, so 48500 queued drops 500.
    const int64_t drop = queued - limit;
    queue_.erase(queue_.begin(), queue_.begin() + drop * channels_);
    queueFirstFrame_ += drop;
  }
}

void PcmCaptureQueue::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = true;
}

void PcmCaptureQueue::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
}

bool PcmCaptureQueue::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void PcmCaptureQueue::MarkLost(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A loss reported after Stop is not recorded.
  if (!lost_ && !stopped_) lost_ = reason;
}

std::optional<std::string> PcmCaptureQueue::Lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

int64_t PcmCaptureQueue::CapturedFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capturedFrames_;
}

SampleRecord* PcmCaptureQueue::TakePacket() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || !started_) return nullptr;
  const int64_t queued = static_cast<int64_t>(queue_.size()) / channels_;
  const int64_t frames = std::min<int64_t>(queued, packetFrames_);
  // With packets of 480 frames, 300 queued ones wait for more; once the device is lost no more
  // will fill them, and they go out as a short packet.
  if (frames == 0 || (frames < packetFrames_ && !lost_)) return nullptr;
  const size_t count = static_cast<size_t>(frames * channels_);
  std::copy_n(queue_.begin(), count, samples_.begin());
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
  FillPcmPacket(record_, samples_.data(), frames, channels_, sampleRate_, timeline_.StampNs(queueFirstFrame_));
  queueFirstFrame_ += frames;
  return &record_;
}

}  // namespace kelvo::host

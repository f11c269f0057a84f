// A host video stream double: hands out planar frames on request, by
// default one frame of the configured size, always ready. Tests can make
// it have none, queue other frames (of another kind or size) for the next
// requests, and read back every request, hand-out time and release with
// the times the frame carried then.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "runtime/frame.h"
#include "streams/stream_double_base.h"

namespace kelvo::test {

class VideoFrameSource final : public StreamDoubleBase {
 public:
  // The default frame is a black frame of this size (CreateFrame); the
  // stream info reports the size too.
  VideoFrameSource(int32_t width, int32_t height);

  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;

  FrameRecord* DefaultFrame() const noexcept { return frames_.front().get(); }
  // Keeps a frame for the life of the source and gives its address.
  FrameRecord* AddFrame(runtime::FramePtr frame);
  // false: every request without a queued offer gets none.
  void SetAvailable(bool available);
  // The next requests get these in order (null: none), then the default.
  void QueueOffers(const std::vector<FrameRecord*>& offers);

  struct ReleasedFrame {
    const SampleRecord* frame;
    int64_t presentationTime;
    int64_t decodeTime;
    int32_t duration;
  };

  int32_t Requests() const noexcept { return requests_.load(); }
  int32_t FramesHandedOut() const noexcept { return handedOut_.load(); }
  int32_t NullReleases() const noexcept { return nullReleases_.load(); }
  std::vector<ReleasedFrame> Released() const;
  // GetNanoTime when that frame (0-based) went out, or 0 when it has not.
  uint64_t HandOutTimeAt(size_t index) const;
  // GetNanoTime when the index-th frame (0-based, null releases not
  // counted) came back, or 0 when it has not.
  uint64_t ReleaseTimeAt(size_t index) const;
  // Waits until at least count frames have gone out.
  bool WaitForFrames(int32_t count, uint32_t timeoutMs);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<runtime::FramePtr> frames_;
  std::deque<FrameRecord*> offers_;
  bool available_ = true;
  std::vector<ReleasedFrame> released_;
  std::vector<uint64_t> handOutTimes_;
  std::vector<uint64_t> releaseTimes_;
  std::atomic<int32_t> requests_{0};
  std::atomic<int32_t> handedOut_{0};
  std::atomic<int32_t> nullReleases_{0};
};

}  // namespace kelvo::test

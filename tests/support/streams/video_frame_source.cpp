/*
 * Serves frames to callers of GetSample and logs when each goes out and comes back, with one mutex
 * over the frames, offers and logs. The frame pointers in frames_ own their frames, while offers_
 * holds bare addresses, so a queued frame must stay alive until its request; AddFrame keeps it for
 * that long.
 */
#include "streams/video_frame_source.h"

#include <chrono>

#include "runtime/clock.h"

namespace kelvo::test {

VideoFrameSource::VideoFrameSource(int32_t width, int32_t height) {
  // This first entry is the default frame; DefaultFrame and GetSample take the front without
  // checking for an empty list.
  frames_.emplace_back(runtime::CreateFrame(width, height));
  SetVideoSize(width, height);
}

FrameRecord* VideoFrameSource::AddFrame(runtime::FramePtr frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(std::move(frame));
  return frames_.back().get();
}

void VideoFrameSource::SetAvailable(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = available;
}

void VideoFrameSource::QueueOffers(const std::vector<FrameRecord*>& offers) {
  std::lock_guard<std::mutex> lock(mutex_);
  offers_.insert(offers_.end(), offers.begin(), offers.end());
}

HRESULT VideoFrameSource::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_;
  FrameRecord* frame = available_ ? frames_.front().get() : nullptr;
  // A queued offer replaces the default even while available_ is false. After queuing one frame
  // and one null, three requests give that frame, null, then the default if available.
  if (!offers_.empty()) {
    frame = offers_.front();
    offers_.pop_front();
  }
  *sample = frame;
  // A request that yields none still returns S_OK but leaves no hand-out time, so HandOutTimeAt
  // counts frames, not requests.
  if (frame) {
    handOutTimes_.push_back(runtime::GetNanoTime());
    ++handedOut_;
    changed_.notify_all();
  }
  return S_OK;
}

HRESULT VideoFrameSource::ReleaseSample(SampleRecord* sample) noexcept {
  if (!sample) {
    ++nullReleases_;
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  releaseTimes_.push_back(runtime::GetNanoTime());
  released_.push_back({sample, sample->presentationTime, sample->decodeTime, sample->duration});
  return S_OK;
}

std::vector<VideoFrameSource::ReleasedFrame> VideoFrameSource::Released() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return released_;
}

uint64_t VideoFrameSource::HandOutTimeAt(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < handOutTimes_.size() ? handOutTimes_[index] : 0;
}

uint64_t VideoFrameSource::ReleaseTimeAt(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < releaseTimes_.size() ? releaseTimes_[index] : 0;
}

bool VideoFrameSource::WaitForFrames(int32_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return handedOut_.load() >= count; });
}

}  // namespace kelvo::test

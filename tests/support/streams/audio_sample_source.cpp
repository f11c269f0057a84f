/*
 * Plays a host audio stream whose samples the test queues and the code under test fetches and
 * gives back. Every sample stays owned by the source until the source is destroyed, while a second
 * queue of plain pointers tracks what is still to be handed out. One mutex guards both lists, the
 * hook and the release log, and the condition variable wakes tests waiting for requests or
 * releases.
 */
#include "streams/audio_sample_source.h"

#include <chrono>

#include "runtime/clock.h"

namespace kelvo::test {

struct AudioSampleSource::OwnedSample {
  SampleRecord record{};
  std::vector<uint8_t> payload;
};

AudioSampleSource::AudioSampleSource(int32_t sampleRate, int32_t channels) { SetAudioValues(sampleRate, channels); }

// Defaulted here because destroying the samples needs the complete OwnedSample, which the header
// only declares.
AudioSampleSource::~AudioSampleSource() = default;

const SampleRecord* AudioSampleSource::Enqueue(int64_t presentationTime, int32_t payloadBytes, uint8_t firstByte) {
  auto owned = std::make_unique<OwnedSample>();
  owned->payload.resize(static_cast<size_t>(payloadBytes));
  // Byte values wrap at 256: starting from 250, the seventh byte is 0.
  for (size_t i = 0; i < owned->payload.size(); ++i) owned->payload[i] = static_cast<uint8_t>(firstByte + i);
  owned->record.data.payload = owned->payload.data();
  owned->record.data.length = payloadBytes;
  owned->record.presentationTime = presentationTime;
  owned->record.decodeTime = presentationTime;
  std::lock_guard<std::mutex> lock(mutex_);
  samples_.push_back(std::move(owned));
  // The record lives on the heap behind a unique_ptr, so its address survives growth of the
  // vector.
  queue_.push_back(&samples_.back()->record);
  return queue_.back();
}

const SampleRecord* AudioSampleSource::EnqueueNow(int32_t payloadBytes, uint8_t firstByte) {
  // Nanoseconds to 100-ns units: 1,000,000 ns becomes 10,000.
  return Enqueue(static_cast<int64_t>(runtime::GetNanoTime() / 100u), payloadBytes, firstByte);
}

void AudioSampleSource::SetBeforeHandOut(std::function<void(SampleRecord*)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  beforeHandOut_ = std::move(hook);
}

HRESULT AudioSampleSource::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_;
  *sample = nullptr;
  if (!queue_.empty()) {
    *sample = queue_.front();
    queue_.pop_front();
    // Runs with the mutex held, so the hook must not call back into methods that lock it, such as
    // Enqueue or Released; that would deadlock.
    if (beforeHandOut_) beforeHandOut_(*sample);
  }
  changed_.notify_all();
  return S_OK;
}

HRESULT AudioSampleSource::ReleaseSample(SampleRecord* sample) noexcept {
  if (!sample) {
    // Null releases are only counted; they neither enter the release log nor satisfy
    // WaitForReleases.
    ++nullReleases_;
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  released_.push_back({sample, sample->presentationTime, sample->decodeTime});
  changed_.notify_all();
  return S_OK;
}

std::vector<AudioSampleSource::ReleasedSample> AudioSampleSource::Released() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return released_;
}

bool AudioSampleSource::WaitForReleases(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once if enough samples are already back, and false if the time runs out first.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return released_.size() >= count; });
}

bool AudioSampleSource::WaitForRequests(int32_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.load() >= count; });
}

}  // namespace kelvo::test

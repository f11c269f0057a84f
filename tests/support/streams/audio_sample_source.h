// A host audio stream double: hands out the samples queued by the test, in
// order, each with its presentation time (100-ns units on the filters'
// clock) and a PCM payload; none when the queue is empty. Records every
// release with the times the sample carried when it came back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "streams/stream_double_base.h"

namespace kelvo::test {

class AudioSampleSource final : public StreamDoubleBase {
 public:
  // The stream info's two audio values: sample rate and channel count.
  AudioSampleSource(int32_t sampleRate, int32_t channels);
  ~AudioSampleSource() override;

  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;

  // Queues a sample with that presentation time (decode time the same) and
  // a payload of payloadBytes bytes counting up from firstByte.
  const SampleRecord* Enqueue(int64_t presentationTime, int32_t payloadBytes = 64, uint8_t firstByte = 0);
  // Queues a sample stamped now: GetNanoTime() / 100.
  const SampleRecord* EnqueueNow(int32_t payloadBytes = 64, uint8_t firstByte = 0);

  // Runs on the filter's thread before a queued sample goes out.
  void SetBeforeHandOut(std::function<void(SampleRecord*)> hook);

  struct ReleasedSample {
    const SampleRecord* sample;
    int64_t presentationTime;
    int64_t decodeTime;
  };

  int32_t Requests() const noexcept { return requests_.load(); }
  int32_t NullReleases() const noexcept { return nullReleases_.load(); }
  std::vector<ReleasedSample> Released() const;
  // Waits until at least count samples have come back.
  bool WaitForReleases(size_t count, uint32_t timeoutMs);
  // Waits until the source has been asked at least count times.
  bool WaitForRequests(int32_t count, uint32_t timeoutMs);

 private:
  struct OwnedSample;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<OwnedSample>> samples_;
  std::deque<SampleRecord*> queue_;
  std::function<void(SampleRecord*)> beforeHandOut_;
  std::vector<ReleasedSample> released_;
  std::atomic<int32_t> requests_{0};
  std::atomic<int32_t> nullReleases_{0};
};

}  // namespace kelvo::test

// A host data stream double ('keyb', 'mark'): GetSample waits until the
// test gives it something to answer (an item, a success without an item,
// or a failure) or until it is told to stop delivering, after which every
// request fails at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "streams/stream_double_base.h"

namespace kelvo::test {

class DataItemSource final : public StreamDoubleBase {
 public:
  // kind is the stream info's FOURCC.
  explicit DataItemSource(uint32_t kind);
  ~DataItemSource() override;

  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;

  // The answers to the next requests, in order.
  const SampleRecord* PushItem(int64_t presentationTime, const std::vector<uint8_t>& payload);
  void PushEmptySuccess();
  void PushFailure();

  int32_t Requests() const noexcept { return requests_.load(); }
  int32_t Releases() const noexcept { return releases_.load(); }
  // Waits until at least count requests have been answered.

 protected:
  void OnStopDelivering() noexcept override;

 private:
  struct Answer;
  struct OwnedItem;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Answer> answers_;
  std::vector<std::unique_ptr<OwnedItem>> items_;
  bool stopped_ = false;
  std::atomic<int32_t> requests_{0};
  std::atomic<int32_t> releases_{0};
};

}  // namespace kelvo::test

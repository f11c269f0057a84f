/*
 * Plays a host data stream whose requests block until the test scripts an answer. The push methods
 * append to one queue, and each GetSample takes the front entry, so results come back in push
 * order. Stopping wakes blocked requests so that the requesting thread can finish.
 */
#include "streams/data_item_source.h"

#include <chrono>

#include "kelvo/identifiers.h"

namespace kelvo::test {

struct DataItemSource::Answer {
  HRESULT result;
  SampleRecord* item;
};

struct DataItemSource::OwnedItem {
  SampleRecord record{};
  std::vector<uint8_t> payload;
};

DataItemSource::DataItemSource(uint32_t kind) {
  StreamInfo info{};
  info.streamType = kStreamTypeExtraData;
  info.fourcc = kind;
  SetInfo(info);
}

// Needs the complete OwnedItem, hence its place in this file.
DataItemSource::~DataItemSource() = default;

const SampleRecord* DataItemSource::PushItem(int64_t presentationTime, const std::vector<uint8_t>& payload) {
  auto owned = std::make_unique<OwnedItem>();
  owned->payload = payload;
  owned->record.data.payload = owned->payload.data();
  owned->record.data.length = static_cast<int32_t>(payload.size());
  owned->record.presentationTime = presentationTime;
  owned->record.decodeTime = presentationTime;
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(std::move(owned));
  // The answer only points at the record; items_ owns it until the source is destroyed, even after
  // release.
  answers_.push_back({S_OK, &items_.back()->record});
  changed_.notify_all();
  return &items_.back()->record;
}

void DataItemSource::PushEmptySuccess() {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back({S_OK, nullptr});
  changed_.notify_all();
}

void DataItemSource::PushFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back({E_FAIL, nullptr});
  changed_.notify_all();
}

void DataItemSource::OnStopDelivering() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing here resets the flag, so a stopped source never blocks again.
  stopped_ = true;
  changed_.notify_all();
}

HRESULT DataItemSource::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  // Counted before waiting, so a request that is still blocked is already included.
  ++requests_;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || !answers_.empty(); });
  Answer answer{E_FAIL, nullptr};
  // Answers still queued at the stop go out first; E_FAIL follows once the queue is empty.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  *sample = answer.item;
  changed_.notify_all();
  return answer.result;
}

HRESULT DataItemSource::ReleaseSample(SampleRecord*) noexcept {
  ++releases_;
  return S_OK;
}

}  // namespace kelvo::test

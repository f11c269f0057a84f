#include "data_item_stream.h"

#include <chrono>
#include <cstring>
#include <optional>

#include "stream_id_property.h"

namespace kelvo::host {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
}

Ref<DataItemStream> DataItemStream::Create(uint32_t kind, std::shared_ptr<const RecordingClock> clock,
                                           std::unique_ptr<ItemSchedule> schedule) {
  return Ref<DataItemStream>::Adopt(new DataItemStream(kind, std::move(clock), std::move(schedule)));
}

DataItemStream::DataItemStream(uint32_t kind, std::shared_ptr<const RecordingClock> clock,
                               std::unique_ptr<ItemSchedule> schedule)
    : kind_(kind), clock_(std::move(clock)), schedule_(std::move(schedule)) {}

void DataItemStream::Push(std::string payload) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::optional<int64_t> now = clock_->RunningNow100ns();
    if (!now) return;
    queue_.push_back({*now, std::move(payload)});
  }
  wake_.notify_all();
}

int64_t DataItemStream::ItemsDelivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

HRESULT DataItemStream::Init() noexcept { return S_OK; }
HRESULT DataItemStream::Start() noexcept { return S_OK; }

// Under mutex_: moves the next due item, queued or scheduled, into current_.
bool DataItemStream::TakeDueItem() {
  if (!queue_.empty()) {
    current_ = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }
  if (!schedule_) return false;
  const std::optional<int64_t> now = clock_->RunningNow100ns();
  if (!now) return false;
  const int64_t due = schedule_->NextTime100ns();
  if (due > *now) return false;
  current_ = {due, schedule_->TakeNext()};
  return true;
}

HRESULT DataItemStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_ && !TakeDueItem()) wake_.wait_for(lock, kPollInterval);
    if (stopped_) return E_FAIL;
    std::memset(&record_, 0, sizeof record_);
    record_.data.payload = reinterpret_cast<uint8_t*>(current_.payload.data());
    record_.data.length = static_cast<int32_t>(current_.payload.size());
    record_.presentationTime = record_.decodeTime = current_.time;
    ++delivered_;
  } catch (...) {
    return E_FAIL;
  }
  *sample = &record_;
  return S_OK;
}

HRESULT DataItemStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT DataItemStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->streamType = kStreamTypeExtraData;
  info->fourcc = kind_;
  return S_OK;
}

HRESULT DataItemStream::Control(uint32_t command, void*) noexcept {
  if (command == control::kStopDelivering) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
  }
  return S_OK;
}

// The stream's code as its id: the engine hands the id to the muxer, whose
// sidecar names keystroke and marker streams by it.
HRESULT DataItemStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  return AnswerStreamId(id, buffer, static_cast<int32_t>(kind_));
}

}  // namespace kelvo::host

// A keystroke ('keyb') or marker ('mark') source. Items come from a queue
// that producers fill (X11 key events, signals) and from an optional
// schedule (the synthetic demo streams); each is stamped on the host's
// recording time line, because the engine writes these items with the
// time stamps the source gives them. GetSample waits until an item is due
// and fails once the engine has told the stream to stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "host_object.h"
#include "host_ref.h"
#include "recording_clock.h"

namespace kelvo::host {

// Items due at fixed recording times.
class ItemSchedule {
 public:
  virtual ~ItemSchedule() = default;
  virtual int64_t NextTime100ns() const = 0;
  virtual std::string TakeNext() = 0;
};

class DataItemStream final : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty> {
 public:
  static Ref<DataItemStream> Create(uint32_t kind, std::shared_ptr<const RecordingClock> clock,
                                    std::unique_ptr<ItemSchedule> schedule = nullptr);

  // Stamps the item now; items that arrive before the recording starts or while it is paused are dropped.
  void Push(std::string payload);
  int64_t ItemsDelivered() const;

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

 private:
  struct Item {
    int64_t time;
    std::string payload;
  };
  DataItemStream(uint32_t kind, std::shared_ptr<const RecordingClock> clock, std::unique_ptr<ItemSchedule> schedule);
  bool TakeDueItem();

  uint32_t kind_;
  std::shared_ptr<const RecordingClock> clock_;
  std::unique_ptr<ItemSchedule> schedule_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool stopped_ = false;
  int64_t delivered_ = 0;
  // The item handed out last; the engine writes it before it asks again.
  Item current_;
  SampleRecord record_{};
};

}  // namespace kelvo::host

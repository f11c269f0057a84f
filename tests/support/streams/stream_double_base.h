// What every host stream double shares: ICaptureStreamEx's Init, Start and
// GetInfo with settable results, and the control and property interfaces,
// which record every command (or can be hidden, as some hosts do).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "streams/double_unknown.h"

namespace kelvo::test {

class StreamDoubleBase : public DoubleUnknown,
                         public ICaptureStreamEx,
                         public ICaptureStreamControl,
                         public ICaptureStreamProperty {
 public:
  KELVO_DOUBLE_IUNKNOWN

  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

  // Configuration, before the stream is handed to a filter.
  void SetStartResult(HRESULT result) noexcept { startResult_ = result; }
  void SetInitResult(HRESULT result) noexcept { initResult_ = result; }
  void SetInfo(const StreamInfo& info) noexcept { info_ = info; }
  void SetVideoSize(int32_t width, int32_t height) noexcept;
  void SetAudioValues(int32_t first, int32_t second) noexcept;
  void SetStreamId(int32_t streamId) noexcept { streamId_ = streamId; }
  // Without it the stream does not answer ICaptureStreamControl.
  void SetAnswersControl(bool answers) noexcept { answersControl_ = answers; }

  int32_t StartCalls() const noexcept { return startCalls_.load(); }
  int32_t InitCalls() const noexcept { return initCalls_.load(); }
  std::vector<uint32_t> ControlCommands() const;

 protected:
  void* FindInterface(REFIID iid) noexcept override;
  // Called when the stream receives the stop-delivering command.
  virtual void OnStopDelivering() noexcept {}

 private:
  HRESULT startResult_ = S_OK;
  HRESULT initResult_ = S_OK;
  StreamInfo info_{};
  int32_t streamId_ = 0;
  bool answersControl_ = true;
  std::atomic<int32_t> startCalls_{0};
  std::atomic<int32_t> initCalls_{0};
  mutable std::mutex mutex_;
  std::vector<uint32_t> controlCommands_;
};

}  // namespace kelvo::test

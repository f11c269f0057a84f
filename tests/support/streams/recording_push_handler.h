// A push-frame handler double: records every frame pushed to it (with the
// times the frame carried at that moment) and every call of the other two
// operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/com_ptr.h"
#include "kelvo/interfaces.h"
#include "streams/double_unknown.h"

namespace kelvo::test {

class RecordingPushHandler final : public DoubleUnknown, public ICaptureStreamPushFrameHandler {
 public:
  KELVO_DOUBLE_IUNKNOWN

  HRESULT EnablePushMode() noexcept override;
  HRESULT PushFrame(SampleRecord* frame) noexcept override;
  HRESULT SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept override;

  struct PushedFrame {
    const SampleRecord* frame;
    int64_t presentationTime;
    int64_t decodeTime;
  };

  std::vector<PushedFrame> Pushed() const;

 protected:
  void* FindInterface(REFIID iid) noexcept override;

 private:
  mutable std::mutex mutex_;
  std::vector<PushedFrame> pushed_;
  ComPtr<ICaptureStreamPushFrameHandler> next_;
};

}  // namespace kelvo::test

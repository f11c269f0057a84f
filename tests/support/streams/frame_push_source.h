// A host stream double that pushes its frames (or already-encoded samples)
// to a registered handler instead of handing them out: the test calls Push
// on the thread it wants the pushes to come from.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "com/com_ptr.h"
#include "streams/stream_double_base.h"

namespace kelvo::test {

class FramePushSource final : public StreamDoubleBase, public IFramePushSource {
 public:
  KELVO_DOUBLE_IUNKNOWN

  FramePushSource(int32_t width, int32_t height);

  // Pushing sources hand nothing out.
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  // Keeps the handler with a reference (null drops it); every call is kept.
  HRESULT RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept override;

  // The handler's PushFrame result, or E_FAIL without a handler.
  HRESULT Push(SampleRecord* frame) noexcept;
  ICaptureStreamPushFrameHandler* Handler() const noexcept;
  // One entry per RegisterHandler call: whether the handler was non-null.
  std::vector<bool> Registrations() const;

 protected:
  void* FindInterface(REFIID iid) noexcept override;

 private:
  mutable std::mutex mutex_;
  ComPtr<ICaptureStreamPushFrameHandler> handler_;
  std::vector<bool> registrations_;
};

}  // namespace kelvo::test

// A host's video capture stream for the tests: reports the stream
// information it is given, hands out queued frames (then null, or the last
// frame again), answers control commands and property 0 when asked to, and
// journals every call the colour-converting source makes on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host_frame.h"
#include "kelvo/interfaces.h"

namespace kelvo::test {

struct HostVideoOptions {
  uint32_t fourcc = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t referenceWidth = 0;
  int32_t referenceHeight = 0;
  int32_t streamType = 2;
  bool answersControl = true;
  bool answersProperty = true;
  int32_t propertyValue = 0;  // first int32 of property 0 (7: bottom-up bitmaps)
  HRESULT startResult = S_OK;
  HRESULT infoResult = S_OK;
  HRESULT controlResult = S_OK;
  bool repeatLastFrame = false;  // an empty queue hands out the last frame again
};

class HostVideoStream final : public ICaptureStreamEx, public ICaptureStreamControl, public ICaptureStreamProperty {
 public:
  // Born with one reference, the test's; deletes itself at the last Release.
  explicit HostVideoStream(const HostVideoOptions& options);

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;

  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;

  // Frames to hand out, in order.
  void Queue(std::shared_ptr<HostFrame> frame);
  // GetSample blocks (after counting the call) until Open.
  void Hold();
  void Open();
  // Waits until the count of GetSample calls reaches n; false after 10 s.
  bool WaitForGetSampleCalls(int n);

  int GetSampleCalls() const { return getSampleCalls_.load(); }
  int ReleaseSampleCalls() const { return releaseSampleCalls_.load(); }
  int FramesHandedOut() const { return framesHandedOut_.load(); }
  // Frames handed out and not yet given back.
  int Outstanding() const { return outstanding_.load(); }
  int StartCalls() const { return startCalls_.load(); }
  ULONG References() const { return references_.load(); }
  std::vector<uint32_t> Controls() const;
  // Runs inside every Release with the count that remains.
  void OnRelease(std::function<void(ULONG)> hook) { onRelease_ = std::move(hook); }

 private:
  HostVideoOptions options_;
  std::atomic<ULONG> references_{1};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<HostFrame>> queue_;
  std::shared_ptr<HostFrame> last_;
  std::vector<std::shared_ptr<HostFrame>> handedOut_;
  std::vector<uint32_t> controls_;
  bool held_ = false;
  std::atomic<int> getSampleCalls_{0};
  std::atomic<int> releaseSampleCalls_{0};
  std::atomic<int> framesHandedOut_{0};
  std::atomic<int> outstanding_{0};
  std::atomic<int> startCalls_{0};
  std::function<void(ULONG)> onRelease_;
};

}  // namespace kelvo::test

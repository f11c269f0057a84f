// The test-pattern video source: hands out pattern frames in one pixel
// format, numbered from 0 in the order they are taken, so frame k of a
// recording shows the number k. The engine pulls them (ICaptureStreamEx)
// or, in the hardware push set-up, the source pushes them at its frame
// rate to the handler the engine registers (IFramePushSource).
#pragma once

#include <memory>
#include <mutex>
#include <stop_token>

#include "frame_stats.h"
#include "host_clock.h"
#include "host_object.h"
#include "host_ref.h"
#include "push_thread.h"
#include "test_pattern.h"

namespace kelvo::host {

struct TestPatternSettings {
  uint32_t fourcc = fourcc::kYV12;
  // A fixed format ignores the engine's format requests, as a camera that
  // has only one format would; otherwise the source follows them.
  bool formatFixed = false;
  int width = 1280;
  int height = 720;
  double frameRate = 30.0;
  int32_t streamId = 0;
};

class TestPatternStream final
    : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty, IFramePushSource> {
 public:
  static Ref<TestPatternStream> Create(const TestPatternSettings& settings, std::shared_ptr<FrameStats> stats,
                                       ClockFn clock = SystemClock());

  // ICaptureStreamEx
  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  // ICaptureStreamControl
  HRESULT Control(uint32_t command, void* data) noexcept override;
  // ICaptureStreamProperty
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept override;
  // IFramePushSource
  HRESULT RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept override;

  uint32_t CurrentFourcc() const;

 private:
  TestPatternStream(const TestPatternSettings& settings, std::shared_ptr<FrameStats> stats, ClockFn clock);
  ~TestPatternStream() override;

  void RenderNext(SampleRecord* record);
  void PushLoop(const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler);

  TestPatternSettings settings_;
  std::shared_ptr<FrameStats> stats_;
  ClockFn clock_;
  mutable std::mutex mutex_;
  std::unique_ptr<TestPatternFrames> frames_;
  int64_t nextFrame_ = 0;
  bool stopped_ = false;
  SampleRecord pulled_{};
  SampleRecord pushed_{};
  PushThread pusher_;  // last: joined before the members its loop uses go
};

}  // namespace kelvo::host

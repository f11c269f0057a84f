// CVideoCaptureEncoder: the encoding filter of a video stream. Its worker
// takes frames from the source at the frame rate, stamps them on the
// clock, encodes them and writes each packet with the time stamp of the
// frame that produced it. A pushing source hands frames in on its own
// thread instead (push mode); in pass-through mode the pushed samples are
// already encoded and go to the muxer stream unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "common/com_ptr.h"
#include "filters/capture_base.h"
#include "filters/own_frame.h"
#include "kelvo/interfaces.h"
#include "platform/critical_section.h"

namespace kelvo::filters {

enum class VideoFilterMode { kEncoding, kPassThrough };

// What Init returns in encoding mode when the base's initialisation fails.
inline constexpr HRESULT kVideoInitFailed = S_FALSE;

// The end-of-stream drain: at most this many held-back packets.
inline constexpr int kMaxDrainPasses = 100;
// The duration that marks the 'C264' drain input.
inline constexpr int32_t kDrainInputDuration = -101;

class CVideoCaptureEncoder : public CCaptureBase, public ICaptureStreamPushFrameHandler {
 public:
  explicit CVideoCaptureEncoder(VideoFilterMode mode) noexcept;
  // Ends the worker, then frees the own frame and the pending times.
  ~CVideoCaptureEncoder() override;

  SCOMBASE_FORWARD_IUNKNOWN
  // Answers ICaptureStreamPushFrameHandler, then what the base answers.
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override;

  // Once only. Encoding: the base's Init, then the own frame. Pass-through:
  // starts the source and builds a codec header; no worker, no encoder.
  HRESULT Init() noexcept override;
  HRESULT Start() noexcept override;
  // The base's Stop (the worker drains the encoder), then in push mode the
  // same drain here; pushed frames are refused from then on.
  HRESULT Stop() noexcept override;

  HRESULT EnablePushMode() noexcept override;
  // Pass-through: written unchanged. Encoding: stamped, shown to the next
  // handler, encoded. E_FAIL before the worker began or after Stop.
  HRESULT PushFrame(SampleRecord* frame) noexcept override;
  HRESULT SetNextHandler(ICaptureStreamPushFrameHandler* next) noexcept override;

 protected:
  void Run() override;
  // The next deadline moves with the start time.
  void OnResuming(int64_t pauseNs) noexcept override;
  // The frame the copy path feeds the encoder (null before Init).
  const FrameRecord* OwnFrame() const noexcept { return ownFrame_.get(); }

 private:
  // The paced loop; returns when a stop is requested.
  void RunFrameLoop() noexcept;
  // Waits while paused; false when a stop request ends the loop.
  bool WaitWhilePaused() noexcept;
  // The copy path: the source's picture into the own frame, which is
  // encoded. The direct path: the source's frame itself, with the own
  // frame's times. Both give the source's frame back.
  SampleRecord* EncodeCopy(SampleRecord* frame) noexcept;
  SampleRecord* EncodeDirect(SampleRecord* frame) noexcept;
  SampleRecord* Encode(SampleRecord* input) noexcept;
  // Header check, oldest pending time, WriteSample.
  void WritePacket(SampleRecord* packet) noexcept;
  void StampWithOldestPending(SampleRecord* packet) noexcept;
  // Brings out what 'C264' and hardware encoders hold back.
  void DrainEncoder() noexcept;

  OwnFramePtr ownFrame_;
  std::deque<int64_t> pendingTimes_;
  std::atomic<int32_t> pushMode_{0};
  int32_t initialised_ = 0;
  int32_t stopped_ = 0;
  std::atomic<int32_t> started_{0};
  std::atomic<uint64_t> nextDeadline_{0};
  const int32_t passThrough_;
  ComPtr<ICaptureStreamPushFrameHandler> nextHandler_;
  // Keeps Stop's drain from meeting a frame that is being pushed.
  platform::CriticalSection pushLock_;
};

}  // namespace kelvo::filters

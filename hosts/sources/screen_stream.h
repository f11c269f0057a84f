// What the screen streams share: each GetSample hands out the picture that
// the stream's pull gives, as a top-down 32-bit B G R A bitmap (FOURCC
// 'ARGB') in the stream's one sample record, with the cursor drawn in when
// the stream was given an overlay, and counts it in the statistics. One lock
// covers the pull and the stop; after the stop nothing is pulled or handed
// out. The engine converts, scales and crops: the screen has one format.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "cursor_overlay.h"
#include "frame_stats.h"
#include "host_clock.h"
#include "host_object.h"

namespace kelvo::host {

class ScreenStream : public HostObject<ICaptureStreamEx, ICaptureStreamControl, ICaptureStreamProperty> {
 public:
  // The size the stream describes itself with. Must be overridden.
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  HRESULT Init() noexcept final;
  HRESULT Start() noexcept final;
  HRESULT GetSample(SampleRecord** sample) noexcept final;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept final;
  HRESULT GetInfo(StreamInfo* info) noexcept final;
  HRESULT Control(uint32_t command, void* data) noexcept final;
  HRESULT GetProperty(uint32_t id, StreamProperty* buffer) noexcept final;

 protected:
  // Rows of width * 4 bytes; (left, top) is where its first pixel is on the screen.
  struct Picture {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
  };

  ScreenStream(std::shared_ptr<FrameStats> stats, ClockFn clock);
  ~ScreenStream() override = default;

  // The picture to hand out now, or none for no sample this time. Runs under
  // FrameLock(), and never after the stop. Must be overridden.
  virtual std::optional<Picture> Pull() = 0;
  // Before the recording starts. A stream that can draw the cursor makes this public.
  void DrawCursor(std::shared_ptr<CursorOverlay> overlay) { overlay_ = std::move(overlay); }
  // Held around Pull; a stream whose frames another thread fills takes it around that too.
  std::mutex& FrameLock() const { return mutex_; }

 private:
  std::shared_ptr<FrameStats> stats_;
  ClockFn clock_;
  std::shared_ptr<CursorOverlay> overlay_;
  mutable std::mutex mutex_;
  bool stopped_ = false;
  SampleRecord record_{};
};

}  // namespace kelvo::host

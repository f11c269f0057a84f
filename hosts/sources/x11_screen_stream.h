// The X11 screen as a video source: each frame the engine takes is one
// image of the root window (or of the chosen monitor's or window's part of it), read through a shared-memory segment
// (MIT-SHM) or, where the server has none, through an ordinary image request. Frames are top-down 32-bit B G R A
// bitmaps, FOURCC 'ARGB', with the cursor drawn in when the stream was given an overlay.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host_ref.h"
#include "screen_stream.h"
#include "x11_capture_area.h"
#include "x11_display.h"

namespace kelvo::host {

class X11ScreenStream final : public ScreenStream {
 public:
  static Ref<X11ScreenStream> Create(const std::string& displayName, std::shared_ptr<FrameStats> stats,
                                     std::string* error, const CaptureChoice& choice = {});

  // The size of the first frame; a followed window's frames follow its size.
  int Width() const override { return area_.Initial().width; }
  int Height() const override { return area_.Initial().height; }
  using ScreenStream::DrawCursor;
  bool UsesSharedMemory() const { return shmAddress_ != nullptr; }
  // The connection to the server has failed: no frame will come again. Any thread.
  bool DisplayLost() const { return lost_.load(); }
  // The followed window was closed: no frame will come again. Any thread.
  bool AreaGone() const { return areaGone_.load(); }
  const std::string& AreaDescription() const { return area_.Description(); }

 private:
  X11ScreenStream(std::unique_ptr<X11Display> display, X11CaptureArea area, std::shared_ptr<FrameStats> stats);
  ~X11ScreenStream() override;
  void AttachSharedMemory();
  uint8_t* Grab();
  std::optional<Picture> Pull() override;

  std::unique_ptr<X11Display> display_;
  const X11CaptureArea area_;
  ScreenRect grabbed_;  // of the last frame
  std::atomic<bool> lost_{false};
  std::atomic<bool> areaGone_{false};
  size_t frameBytes_;
  uint32_t shmSegment_ = 0;
  uint8_t* shmAddress_ = nullptr;
  std::vector<uint8_t> copy_;  // without shared memory
};

}  // namespace kelvo::host

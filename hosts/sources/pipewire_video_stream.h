// A PipeWire video node as a video source: the stream negotiates raw
// 32-bit B G R x (or B G R A) frames in shared memory and keeps the newest
// one. The engine pulls at its own pace; a screen node sends a frame only
// when the picture changes, so between frames the last one is handed out
// again and the engine's frame grid (and its time stamps) stays regular.
// Frames are top-down 32-bit bitmaps, FOURCC 'ARGB', as the X11 screen's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host_ref.h"
#include "screen_stream.h"

namespace kelvo::host {

struct PipeWireVideoTarget {
  int remoteFd = -1;                // a connection opened for us (taken over); -1: the user's daemon
  uint32_t nodeId = 0xffffffffu;    // the node to read; any id: let the session manager choose
  double negotiationSeconds = 5.0;  // how long the format may take
  // How long to wait for the first picture, so a recording does not open on
  // black; a still screen of some desktops sends none until it changes.
  double firstFrameSeconds = 1.0;
};

class PipeWireVideoStream final : public ScreenStream {
 public:
  // Returns once the format is agreed (so the size is known) and the first
  // frame is in or its wait is over, or null with the reason.
  static Ref<PipeWireVideoStream> Connect(const PipeWireVideoTarget& target, std::shared_ptr<FrameStats> stats,
                                          std::string* error);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Frames the node has delivered so far (repeats not counted). Any thread.
  int64_t FramesReceived() const { return received_.load(); }
  // Why the node can give nothing more (it ended or failed), or nothing while all is well.
  std::optional<std::string> Lost() const;

 private:
  struct Connection;
  explicit PipeWireVideoStream(std::shared_ptr<FrameStats> stats);
  ~PipeWireVideoStream() override;
  // On PipeWire's thread.
  void OnFormat(uint32_t width, uint32_t height);
  void OnFrame(const uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t height);
  void OnFailure(const std::string& reason);
  std::optional<Picture> Pull() override;

  std::unique_ptr<Connection> connection_;
  int width_ = 0;
  int height_ = 0;
  size_t frameBytes_ = 0;
  std::atomic<int64_t> received_{0};

  // Under FrameLock(): the loss and the frames.
  std::optional<std::string> lost_;
  // Three frames: PipeWire's thread fills back_ and swaps it with latest_;
  // Pull swaps latest_ into out_ when it is newer. out_ is the
  // engine's between GetSample and ReleaseSample.
  std::vector<uint8_t> back_;
  std::vector<uint8_t> latest_;
  std::vector<uint8_t> out_;
  bool fresh_ = false;
};

}  // namespace kelvo::host

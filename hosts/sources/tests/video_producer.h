// A PipeWire video source made by the tests: a node that sends frames of
// one BGRx colour at the graph's pace, or none while it is held. The x
// byte of every pixel is the frame's number (its low eight bits), so a
// reader can tell which frame it holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvo::host::test {

class VideoProducer {
 public:
  // NodeId() is 0 with Error() set when the node did not come up.
  VideoProducer(uint32_t width, uint32_t height);
  ~VideoProducer();
  VideoProducer(const VideoProducer&) = delete;
  VideoProducer& operator=(const VideoProducer&) = delete;

  uint32_t NodeId() const { return nodeId_; }
  const std::string& Error() const { return error_; }
  // Bytes in memory order B, G, R, x.
  void Paint(uint8_t red, uint8_t green, uint8_t blue) {
    colour_.store(blue | (green << 8) | (red << 16) | 0xff000000u);
  }
  // Held: no frames go out, as from a screen that does not change. Returns
  // once no frame is being made, so FramesSent() then stays as it is and a
  // later Paint goes out only after the hold.
  void Hold(bool held);
  int64_t FramesSent() const { return sent_.load(); }
  // The x byte of the pixels of the frame that is the sent-th.
  static uint8_t FrameTag(int64_t sent) { return static_cast<uint8_t>(sent & 0xff); }

  struct Node;

 private:
  std::unique_ptr<Node> node_;
  uint32_t nodeId_ = 0;
  std::string error_;
  std::atomic<uint32_t> colour_{0xff000000u};
  std::atomic<bool> held_{false};
  std::atomic<int64_t> sent_{0};
  friend struct Node;
};

}  // namespace kelvo::host::test

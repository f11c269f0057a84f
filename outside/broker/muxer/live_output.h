// A live copy of a recording: the muxer's packets sent on to a streaming
// server (RTMP, SRT) or a local HLS playlist through libavformat.
//
// The network may be slow or gone, and the engine's filter threads and the
// local file must never wait for it: Offer only queues a copy of the
// packet, and a writer thread of the output's own connects, writes the
// header, sends and at Finish writes the trailer. When the queue holds more
// than kLiveQueuePackets packets or kLiveQueueBytes bytes the output cannot
// keep up and is given up (never the local file); so it is when the server
// refuses, goes away, or a network operation takes longer than
// kLiveNetworkTimeoutMs. A failed output takes no more packets and says why
// in Read. Offer, Read and Finish are thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_packet_ptr.h"
#include "live_target.h"
#include "muxer_track.h"

namespace broker::mux {

inline constexpr size_t kLiveQueuePackets = 1200;
inline constexpr size_t kLiveQueueBytes = 48u * 1024u * 1024u;
inline constexpr int kLiveNetworkTimeoutMs = 5000;
// How long Finish lets the queued packets and the trailer go out.
inline constexpr int kLiveDrainMs = 4000;

struct LiveStream {
  StreamSetup setup;
  AVRational sourceTimeBase;  // of the packets that Offer is given
};

enum class LiveState : int32_t { kConnecting = 0, kSending = 1, kFinished = 2, kFailed = 3 };

struct LiveReport {
  LiveState state = LiveState::kConnecting;
  std::string problem;  // why it failed; the target in it is masked
  int code = 0;         // its errno value
  uint64_t sent = 0;
  uint64_t dropped = 0;
};

class LiveOutput {
 public:
  LiveOutput(std::string target, LiveProtocol protocol);
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;
  ~LiveOutput();

  // The target as it may be logged and shown.
  const std::string& ShownTarget() const noexcept { return shown_; }
  // Once: starts the writer thread for these streams (stream i of the
  // output is the packets' stream_index i).
  void Start(std::vector<LiveStream> streams);
  // Never blocks on the network; a packet of a failed output is dropped.
  void Offer(const AVPacket& packet) noexcept;
  // The queued packets and the trailer, for at most kLiveDrainMs; then the
  // writer is interrupted. Safe more than once.
  void Finish() noexcept;
  LiveReport Read() const;

 private:
  void Run(const std::vector<LiveStream>& streams) noexcept;
  bool Open(const std::vector<LiveStream>& streams);
  bool Send(AVPacket* packet);
  void Fail(const std::string& problem, int code) noexcept;
  void CloseContext() noexcept;
  static int Interrupted(void* self) noexcept;

  const std::string target_;
  const std::string shown_;
  const LiveProtocol protocol_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<PacketPtr> queue_;
  size_t queuedBytes_ = 0;
  bool started_ = false;
  bool ending_ = false;
  bool runDone_ = false;
  LiveReport report_;
  std::atomic<bool> abort_{false};
  std::thread writer_;
  // The writer thread's own.
  AVFormatContext* context_ = nullptr;
  std::vector<AVRational> sourceTimeBases_;
};

}  // namespace broker::mux

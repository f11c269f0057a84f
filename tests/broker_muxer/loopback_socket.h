// A TCP socket on the loopback address for the live-output tests:
// listening but never accepting (a server that never answers), or closed
// again at once (a port that refuses).
#pragma once

#include <string>

namespace muxer_test {

// The stream key of RtmpAddress, which must never show in the clear.
inline constexpr const char* kLoopbackKey = "key-that-must-not-show";

class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  // rtmp://127.0.0.1:PORT/live/<kLoopbackKey>
  std::string RtmpAddress() const;

 private:
  void Close() noexcept;
  int socket_;
  int port_ = 0;
};

}  // namespace muxer_test

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_socket.h"

namespace muxer_test {

LoopbackSocket::LoopbackSocket(bool listening) : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (listening && listen(socket_, 4) != 0)) {
    ADD_FAILURE() << "no loopback socket";
  }
  port_ = ntohs(address.sin_port);
  if (!listening) Close();
}

LoopbackSocket::~LoopbackSocket() { Close(); }

std::string LoopbackSocket::RtmpAddress() const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + kLoopbackKey;
}

void LoopbackSocket::Close() noexcept {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

}  // namespace muxer_test

#include "live_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kelvo::e2e {

namespace {

constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
constexpr int kReadyTries = 100;  // of 50 ms each
constexpr double kStopSeconds = 10;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port that the system just handed out and took back.
int FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

bool TcpAccepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  const bool accepted = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return accepted;
}

// A UDP port is taken once its server has bound it.
bool UdpTaken(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in address = Loopback(port);
  const bool taken =
      fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  if (fd >= 0) close(fd);
  return taken;
}

template <typename Check>
bool WaitFor(Check check) {
  for (int attempt = 0; attempt < kReadyTries; ++attempt) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

int FreeTcpPort() { return FreePort(SOCK_STREAM); }

// Nothing outside the folder, so that it runs without root as well: its own
// prefix, configuration, pid file and logs (the access log too, which would
// default to the system's log folder); one process (no master to switch
// users, no daemon to find again).
RtmpServer::RtmpServer(const std::string& folder) : folder_(folder), port_(FreePort(SOCK_STREAM)) {
  std::filesystem::create_directories(folder_);
  const std::string configuration = folder_ + "/nginx.conf";
  std::ofstream(configuration) << "load_module " << kRtmpModule << ";\n"
                               << "daemon off;\nmaster_process off;\n"
                               << "pid " << folder_ << "/nginx.pid;\n"
                               << "error_log " << folder_ << "/error.log info;\n"
                               << "events { worker_connections 32; }\n"
                               << "rtmp { access_log " << folder_ << "/access.log;\n"
                               << "  server { listen 127.0.0.1:" << port_ << ";\n"
                               << "  application live { live on; record all; record_path " << folder_
                               << "; record_unique off; record_suffix .flv; } } }\n";
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"nginx", "-p", folder_, "-c", configuration, "-e", folder_ + "/error.log"},
      folder_ + "/nginx");
  ready_ = port_ > 0 && WaitFor([&] { return TcpAccepts(port_); });
}

std::string RtmpServer::Address(const std::string& key) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + key;
}

void RtmpServer::Kill() {
  process_->Signal(SIGKILL);
  process_->Wait(kStopSeconds);
}

void RtmpServer::Stop() {
  process_->Signal(SIGTERM);
  process_->Wait(kStopSeconds);
}

SrtListener::SrtListener(const std::string& folder) : base_(folder + "/srt"), port_(FreePort(SOCK_DGRAM)) {
  std::filesystem::create_directories(folder);
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"srt-live-transmit", "-q", Address() + "?mode=listener", "file://con"}, base_);
  ready_ = port_ > 0 && WaitFor([&] { return UdpTaken(port_); });
}

std::string SrtListener::Address() const { return "srt://127.0.0.1:" + std::to_string(port_); }

// SIGINT: it writes out what it holds and ends.
void SrtListener::Stop() {
  process_->Signal(SIGINT);
  process_->Wait(kStopSeconds);
}

}  // namespace kelvo::e2e

// Streaming servers for the live-output tests, from Debian's packages,
// each started on the loopback address at a free port with its files in the
// test's folder and ended by its process id: nginx with its RTMP module,
// which records what it is sent to "<stream key>.flv", and
// srt-live-transmit, which writes the MPEG-TS it receives to a file.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"

namespace kelvo::e2e {

// A TCP port on the loopback address that nothing listens on (just handed
// out by the system and taken back).
int FreeTcpPort();

class RtmpServer {
 public:
  // folder: created; holds the configuration, the logs and the recordings.
  explicit RtmpServer(const std::string& folder);
  bool Ready() const { return ready_; }
  // rtmp://127.0.0.1:PORT/live/KEY
  std::string Address(const std::string& key) const;
  // What the server recorded of the stream published with this key.
  std::string RecordingOf(const std::string& key) const { return folder_ + "/" + key + ".flv"; }
  // SIGKILL: the server goes away at once, as a crash or a lost link would.
  void Kill();
  // SIGTERM, then the end of the process: its recordings are closed.
  void Stop();

 private:
  std::string folder_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

class SrtListener {
 public:
  explicit SrtListener(const std::string& folder);
  bool Ready() const { return ready_; }
  std::string Address() const;
  // The stream received, once Stop has ended the listener.
  std::string Received() const { return base_ + ".out"; }
  void Stop();

 private:
  std::string base_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

}  // namespace kelvo::e2e

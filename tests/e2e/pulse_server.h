// A PulseAudio server of the test's own: a private runtime and home
// folder, one null sink as the default output, ended by its process id.
//
// Run as root the server only warns ("not intended to be run as root")
// and works as a per-user server; --system would need the pulse user and
// the system-wide socket, which would leave the test's folder. The null
// sink is loaded with norewinds=1: with rewinds, a sink input makes it
// render its monitor in bursts of its 2 s latency, not in real time.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kelvo::e2e {

class PulseServer {
 public:
  static constexpr const char* kSink = "kelvo_sink";

  // folder: where the home folder and the server's log go; the runtime folder (with the
  // socket) is a short one of its own. Running() is false when it did not start.
  explicit PulseServer(const std::string& folder);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool Running() const { return ready_; }
  // What a client needs to reach this server and no other.
  std::map<std::string, std::string> ClientEnvironment() const;
  // pactl with these arguments against this server; its standard output, or empty on failure.
  bool Pactl(const std::vector<std::string>& arguments, std::string* out = nullptr) const;
  // Loads a module; its index, or -1.
  int LoadModule(const std::string& module, const std::string& arguments) const;

 private:
  void StopServer();

  std::string folder_;
  std::string runtime_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace kelvo::e2e

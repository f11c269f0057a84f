// A private session for the PipeWire tests: a D-Bus session bus, a
// PipeWire daemon and its session manager, each started with the test's
// own runtime, configuration and state folders and ended by process id.
// The folders are exported to this process too, so that clients made by
// the test reach these daemons and no other.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvo::host::test {

// The first of these programs that is not installed, or empty.
std::string MissingProgram(const std::vector<std::string>& programs);

class MediaSession {
 public:
  // folder: a fresh folder of the test's own; Error() is empty when all three run.
  explicit MediaSession(const std::string& folder);
  ~MediaSession();
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  const std::string& Error() const { return error_; }
  const std::string& RuntimeFolder() const { return runtime_; }
  // The log of the daemon named (dbus-daemon, pipewire, wireplumber).
  std::string Log(const std::string& program) const;

 private:
  pid_t Launch(const std::vector<std::string>& command);
  bool WaitForSocket(const std::string& path) const;

  std::string folder_;
  std::string runtime_;
  std::string error_;
  std::vector<pid_t> pids_;  // in start order; ended in reverse
};

}  // namespace kelvo::host::test

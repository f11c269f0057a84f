// An Xvfb server on a display it picks itself, ended with the test; a test
// may also stall it or end it early, as a real server can be lost.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvo::e2e {

class VirtualDisplay {
 public:
  // Waits until a client gets in; Name() is empty when the server did not start.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }
  // SIGSTOP and SIGCONT: the server answers nothing in between.
  void Freeze() const;
  void Thaw() const;
  // Kills the server at once (SIGKILL), as a crash would.
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace kelvo::e2e

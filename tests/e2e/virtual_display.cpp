#include "virtual_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kelvo::e2e {

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  // Up to the line break: the server may write the number in more than one
  // piece, and it ends itself when the pipe is closed before the last one.
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (!number.empty() && c == '\n') name_ = ":" + number;
  // The number can come before the server takes connections on a busy
  // machine: wait until a client gets in.
  for (int attempt = 0; !name_.empty() && attempt < 100; ++attempt) {
    if (std::system(("DISPLAY=" + name_ + " xdpyinfo >/dev/null 2>&1").c_str()) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void VirtualDisplay::Freeze() const {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void VirtualDisplay::Thaw() const {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void VirtualDisplay::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace kelvo::e2e

/*
 * Switches a terminal to single-key input and collects bytes that have already arrived. Open saves
 * the terminal settings in Port, hands them to the stop-signal code and then changes the mode; the
 * destructor puts them back. The terminal flag also tells the parser to expect keys rather than
 * lines.
 */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "control_input.h"
#include "stop_signal_posix.h"

namespace kelvo::record {

struct ControlInput::Port {
  int fd;
  bool keyMode = false;
  termios saved{};
};

std::unique_ptr<ControlInput> ControlInput::Open(int fd) {
  const bool terminal = isatty(fd) != 0;
  // tcgetpgrp gives -1 for a terminal that does not control this process, which matches no group,
  // so that case is refused too.
  if (terminal && tcgetpgrp(fd) != getpgrp()) return nullptr;
  auto port = std::make_unique<Port>();
  port->fd = fd;
  if (terminal && tcgetattr(fd, &port->saved) == 0) {
    termios raw = port->saved;
    // Keys without Enter and without echo; Ctrl-C still sends SIGINT.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // Before the mode change, so the terminal is never in key mode without its old settings being
    // registered.
    RestoreTerminalOnStop(fd, port->saved);
    tcsetattr(fd, TCSANOW, &raw);
    port->keyMode = true;
  }
  return std::unique_ptr<ControlInput>(new ControlInput(std::move(port), terminal));
}

ControlInput::ControlInput(std::unique_ptr<Port> port, bool terminal)
    : port_(std::move(port)), terminal_(terminal), parser_(terminal) {}

ControlInput::~ControlInput() {
  if (!port_->keyMode) return;
  ForgetTerminalOnStop();
  tcsetattr(port_->fd, TCSANOW, &port_->saved);
}

bool ControlInput::ReadAvailable(std::string* bytes) {
  pollfd ready{port_->fd, POLLIN, 0};
  // A hang-up counts as readable so that read can report the end; no data or a failed poll means
  // only "nothing yet".
  if (poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) return true;
  char buffer[256];
  const ssize_t got = read(port_->fd, buffer, sizeof buffer);
  if (got > 0) bytes->assign(buffer, static_cast<size_t>(got));
  // A terminal that fails a read may give keys again later.
  return got > 0 || (got < 0 && terminal_);
}

}  // namespace kelvo::record

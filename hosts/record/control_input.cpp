#include "control_input.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>

#include "stop_signal.h"

namespace kelvo::record {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

ControlRequest ControlParser::ParseLine(std::string_view line) {
  using Kind = ControlRequest::Kind;
  line = Trimmed(line);
  const size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : Trimmed(line.substr(space));
  if (word == "p" && rest.empty()) return {Kind::kTogglePause, {}};
  if (word == "pause" && rest.empty()) return {Kind::kPause, {}};
  if (word == "resume" && rest.empty()) return {Kind::kResume, {}};
  if (word == "m" || word == "marker") return {Kind::kMarker, std::string(rest)};
  if ((word == "q" || word == "quit" || word == "stop") && rest.empty()) return {Kind::kStop, {}};
  return {Kind::kUnknown, std::string(line)};
}

std::vector<ControlRequest> ControlParser::Feed(std::string_view bytes) {
  using Kind = ControlRequest::Kind;
  std::vector<ControlRequest> requests;
  for (const char c : bytes) {
    if (keys_) {
      switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'p':
          requests.push_back({Kind::kTogglePause, {}});
          break;
        case 'm':
          requests.push_back({Kind::kMarker, {}});
          break;
        case 'q':
          requests.push_back({Kind::kStop, {}});
          break;
        default:
          break;  // other keys, Enter among them, do nothing
      }
      continue;
    }
    if (c != '\n') {
      line_ += c;
      continue;
    }
    if (!Trimmed(line_).empty()) requests.push_back(ParseLine(line_));
    line_.clear();
  }
  return requests;
}

std::unique_ptr<ControlInput> ControlInput::Open(int fd) {
  const bool terminal = isatty(fd) != 0;
  if (terminal && tcgetpgrp(fd) != getpgrp()) return nullptr;
  return std::unique_ptr<ControlInput>(new ControlInput(fd, terminal));
}

ControlInput::ControlInput(int fd, bool terminal) : fd_(fd), terminal_(terminal), parser_(terminal) {
  if (!terminal_ || tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  // Keys without Enter and without echo; Ctrl-C still sends SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  RestoreTerminalOnStop(fd_, saved_);
  tcsetattr(fd_, TCSANOW, &raw);
}

ControlInput::~ControlInput() {
  if (!terminal_) return;
  ForgetTerminalOnStop();
  tcsetattr(fd_, TCSANOW, &saved_);
}

std::vector<ControlRequest> ControlInput::Poll() {
  std::vector<ControlRequest> requests;
  while (!ended_) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) break;
    char buffer[256];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    // The end of a pipe or file: no more commands, the recording goes on.
    if (got <= 0) {
      ended_ = got == 0 || !terminal_;
      break;
    }
    for (ControlRequest& request : parser_.Feed(std::string_view(buffer, static_cast<size_t>(got)))) {
      requests.push_back(std::move(request));
    }
  }
  return requests;
}

}  // namespace kelvo::record

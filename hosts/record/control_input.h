// Control while recording, from standard input: on a terminal single keys
// (p pause/resume, m marker, q stop), read without Enter and without echo;
// otherwise lines ("p", "pause", "resume", "m [TEXT]", "marker [TEXT]",
// "q", "quit", "stop"), so that a script or another program can drive the
// recorder through a pipe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::record {

struct ControlRequest {
  enum class Kind { kTogglePause, kPause, kResume, kMarker, kStop, kUnknown } kind;
  std::string text;  // the marker's label, or the line that was not understood
};

// Bytes to requests; a line may arrive in pieces.
class ControlParser {
 public:
  explicit ControlParser(bool keys) : keys_(keys) {}
  std::vector<ControlRequest> Feed(std::string_view bytes);

 private:
  static ControlRequest ParseLine(std::string_view line);
  bool keys_;
  std::string line_;
};

class ControlInput {
 public:
  // Null when the input cannot give commands (closed, or a terminal this
  // process does not own in the foreground: reading it would stop the process).
  static std::unique_ptr<ControlInput> Open(int fd);
  ~ControlInput();
  ControlInput(const ControlInput&) = delete;
  ControlInput& operator=(const ControlInput&) = delete;

  bool Keys() const { return terminal_; }
  // What arrived since the last call; never waits.
  std::vector<ControlRequest> Poll();

 private:
  // The platform's reading end: the descriptor or handle, and a terminal's saved settings.
  struct Port;
  ControlInput(std::unique_ptr<Port> port, bool terminal);
  // Bytes that have arrived, without waiting; false at the end of the input.
  bool ReadAvailable(std::string* bytes);
  std::unique_ptr<Port> port_;
  bool terminal_;
  bool ended_ = false;
  ControlParser parser_;
};

}  // namespace kelvo::record

// The log lines that a test program writes. Before main runs, KELVO_LOG is
// pointed at a fresh temporary file of this program (the log service picks
// its file at the first line it writes); a LogCapture then sees what came
// after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::test {

class LogCapture {
 public:
  // Watches from the current end of the log.
  LogCapture();
  // Everything written since construction (UTF-8, time stamps included).
  std::string Added() const;
  bool Contains(std::string_view text) const { return Added().find(text) != std::string::npos; }
  // The messages written since construction, without time stamp and thread.
  std::vector<std::string> Messages() const;
  // How many of those lines contain the text.
  int Count(std::string_view text) const;

 private:
  uintmax_t start_;
};

}  // namespace kelvo::test

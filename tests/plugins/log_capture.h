// The log lines that this test program writes. Before main runs, KELVO_LOG
// is pointed at a fresh temporary file (the log service picks its file at
// the first line it writes); a LogCapture then sees what came after it.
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

  // The messages written since construction, without time stamp and thread.
  std::vector<std::string> Messages() const;
  // How many of them contain the text.
  int CountContaining(std::string_view text) const;

 private:
  uintmax_t start_;
};

}  // namespace kelvo::test

// The log lines that the code under test writes while a LogCapture lives.
// The test program's log goes to a file of its own (KELVO_LOG, set before
// the first line), which the capture reads from where it stood.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::test {

class LogCapture {
 public:
  LogCapture();

  // Lines written since construction (time stamp and thread id included).
  std::vector<std::string> Lines() const;
  // How many of them contain the text.
  int Count(const std::string& text) const;

 private:
  std::uintmax_t start_;
};

}  // namespace kelvo::test

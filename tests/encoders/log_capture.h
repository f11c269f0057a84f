// The log lines of this test process: the log service is pointed at a file
// of its own before anything is logged, and tests read what was added.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo::test {

class LogCapture {
 public:
  // Remembers how much has been logged so far.
  LogCapture();
  // What was logged since construction.
  std::string Added() const;
  bool Contains(const std::string& text) const { return Added().find(text) != std::string::npos; }

 private:
  size_t start_;
};

}  // namespace kelvo::test

// The log lines of this test program: the log service is pointed at a file
// of its own before anything is logged, and tests read what was added.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo::test {

class LogCapture {
 public:
  // Remembers how much has been logged so far.
  LogCapture();
  // What was logged since construction (UTF-8).
  std::string Added() const;
  bool Contains(const std::string& text) const { return Added().find(text) != std::string::npos; }
  size_t Count(const std::string& text) const;

 private:
  size_t start_;
};

}  // namespace kelvo::test

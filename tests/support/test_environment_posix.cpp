/*
 * Implements the environment, memory and process-number helpers with POSIX calls and Linux's
 * /proc.
 */
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "support/test_environment.h"

namespace kelvo::test {

std::optional<std::string> GetEnvironment(const char* name) {
  const char* value = getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void SetEnvironment(const char* name, const std::optional<std::string>& utf8Value) {
  if (utf8Value) {
    // The final 1 makes setenv replace a value that is already there.
    setenv(name, utf8Value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

unsigned long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long sizePages = 0;
  unsigned long long residentPages = 0;
  if (!(statm >> sizePages >> residentPages)) return 0;
  // The file counts pages, so 2500 resident pages of 4096 bytes give 10240000 bytes.
  return residentPages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace kelvo::test

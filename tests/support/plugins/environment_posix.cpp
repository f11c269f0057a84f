/*
 * Reads and changes process environment variables through the C library; nullopt means that the
 * variable is not set, unlike an empty string.
 */
#include <stdlib.h>

#include "scoped_environment.h"

namespace kelvo::test {

std::optional<std::string> GetEnvironment(const char* name) {
  const char* value = getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void SetEnvironment(const char* name, const std::optional<std::string>& utf8Value) {
  if (utf8Value) {
    setenv(name, utf8Value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace kelvo::test

// Setting process environment variables in a test and putting them back,
// reading the process's resident memory, and naming scratch files, on
// every platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvo::test {

// The variable's value in UTF-8 (the wide environment on Windows); nullopt
// when it is not set.
std::optional<std::string> GetEnvironment(const char* name);
// nullopt removes the variable. On Windows an empty value removes it too.
void SetEnvironment(const char* name, const std::optional<std::string>& utf8Value);

// Sets a variable for the life of the object and then restores the old value.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& utf8Value)
      : name_(name), previous_(GetEnvironment(name)) {
    SetEnvironment(name_, utf8Value);
  }
  ~ScopedEnvironment() { SetEnvironment(name_, previous_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Resident memory of the test process in bytes (0 when unknown).
unsigned long long ResidentBytes();

// The operating system's number of this process.
unsigned long ProcessId();

// A path in the temporary folder that no other test process uses: the name
// carries this process's number, so parallel runs of one test never meet.
inline std::filesystem::path ProcessTempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("kelvo-" + std::to_string(ProcessId()) + "-" + name);
}

}  // namespace kelvo::test

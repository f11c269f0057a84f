// The wide environment of the C runtime, which the log service reads too.
#include <windows.h>
#include <psapi.h>
#include <stdlib.h>

#include "common/text.h"
#include "support/test_environment.h"

namespace kelvo::test {

namespace {

// Each byte becomes one wide character, so names must be ASCII; the unsigned char step keeps a
// high byte from being sign-extended.
std::wstring Wide(const char* ascii) {
  std::wstring wide;
  while (*ascii) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*ascii++)));
  return wide;
}

}  // namespace

std::optional<std::string> GetEnvironment(const char* name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (!value) return std::nullopt;
  // The conversion also makes a copy, so the result does not depend on the runtime's own buffer
  // when the variable changes later.
  return common::ToUtf8(value);
}

void SetEnvironment(const char* name, const std::optional<std::string>& utf8Value) {
  // An empty string stands for nullopt because _wputenv_s removes a variable when given an empty
  // value.
  const std::wstring value = utf8Value ? common::FromUtf8(*utf8Value) : std::wstring();
  _wputenv_s(Wide(name).c_str(), value.c_str());
}

unsigned long long ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace kelvo::test

#include <stdlib.h>

#include "log_test_support.h"

namespace qvlog_test {

namespace {

std::wstring Wide(const char* ascii) {
  std::wstring wide;
  while (*ascii) wide.push_back(static_cast<wchar_t>(*ascii++));
  return wide;
}

}  // namespace

std::optional<std::string> GetEnvironment(const char* name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (!value) return std::nullopt;
  return kelvo::platform::ToUtf8(value);
}

void SetEnvironment(const char* name, const std::optional<std::string>& utf8Value) {
  // The C runtime removes a variable set to "", so here the tests' "empty"
  // cases take the path of an unset variable.
  const std::wstring value = utf8Value ? kelvo::platform::FromUtf8(*utf8Value) : std::wstring();
  _wputenv_s(Wide(name).c_str(), value.c_str());
}

std::vector<UserLogCase> UserLogCases(const std::filesystem::path& root) {
  const std::filesystem::path local = root / L"Lokal-\u00FC";
  return {
      {"local_app_data", {{"LOCALAPPDATA", Utf8Of(local)}}, local / L"Kelvo" / L"kelvo.log"},
  };
}

}  // namespace qvlog_test

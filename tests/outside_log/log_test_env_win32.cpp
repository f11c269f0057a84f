/*
 * Gives the one Windows case, in which LOCALAPPDATA points to a folder with a non-ASCII name.
 */
#include "log_test_support.h"

namespace qvlog_test {

std::vector<UserLogCase> UserLogCases(const std::filesystem::path& root) {
  const std::filesystem::path local = root / L"Lokal-\u00FC";
  return {
      {"local_app_data", {{"LOCALAPPDATA", Utf8Of(local)}}, local / L"Kelvo" / L"kelvo.log"},
  };
}

}  // namespace qvlog_test

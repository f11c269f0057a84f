// Shared helpers of the Qv_Log tests: environment, temporary folders, files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "kelvo/com_types.h"
#include "support/test_environment.h"

namespace qvlog_test {

using kelvo::test::GetEnvironment;
using kelvo::test::ScopedEnvironment;
using kelvo::test::SetEnvironment;

// Settings that put the per-user log below a root folder on this system,
// and the file the log then writes.
struct UserLogCase {
  std::string label;
  std::vector<std::pair<const char*, std::optional<std::string>>> settings;
  std::filesystem::path expectedFile;
};
std::vector<UserLogCase> UserLogCases(const std::filesystem::path& root);

// A fresh folder below the system's temporary folder, with a non-ASCII name;
// removed with its content.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string Utf8Of(const std::filesystem::path& path);
std::filesystem::path PathOf(const kelvo::common::KString& text);
std::string ReadFile(const std::filesystem::path& path);
// Lines without their '\n'; a last line without '\n' is kept as well.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace qvlog_test

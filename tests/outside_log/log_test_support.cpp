/*
 * Supplies the tests with temporary folders, conversion between paths and UTF-8, and reading of
 * log files. A test typically points an environment variable at a path turned into UTF-8, lets the
 * log write, then reads the file and splits it into lines. ReadFile reports no error, so a missing
 * file reaches the test as an empty text and then as zero lines.
 */
#include "log_test_support.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

namespace qvlog_test {

TemporaryFolder::TemporaryFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  // The random number separates parallel test processes and the counter separates folders within
  // one process. The escaped bytes are UTF-8, hence the detour through u8string below, which keeps
  // them from being read in the system's narrow encoding.
  const std::string name = "qv_log_test-\xC3\xBC-" + std::to_string(random()) + "-" + std::to_string(counter++);
  path_ = std::filesystem::temp_directory_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  // Taking an error code keeps remove_all from throwing file system errors out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathOf(const kelvo::common::KString& text) { return std::filesystem::path(text); }

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps "\r\n" as it is in the file, so tests see the exact bytes.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A newline at the end does not add an empty line: "a\nb\n" and "a\nb" both give two lines, and
  // an empty text gives none.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace qvlog_test

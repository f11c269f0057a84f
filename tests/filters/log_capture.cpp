/*
 * Sends the test program's log to a temporary file and removes it at exit. A capture notes the
 * file's size when made. Its later reads take the text after that point.
 */
#include "log_capture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "support/test_environment.h"

namespace kelvo::test {

namespace {

std::filesystem::path LogFile() {
  // Made during the constructor of pointLogAtFile, so it is destroyed after that object, whose
  // destructor still needs the path.
  static const std::filesystem::path file = [] {
    std::random_device random;
    return std::filesystem::temp_directory_path() / ("kelvo-filters-test-" + std::to_string(random()) + ".log");
  }();
  return file;
}

std::string ReadAll() {
  std::ifstream in(LogFile(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs before main: the log service reads KELVO_LOG at its first line.
struct PointLogAtFile {
  PointLogAtFile() { kelvo::test::SetEnvironment("KELVO_LOG", LogFile().string()); }
  ~PointLogAtFile() {
    std::error_code ignored;
    std::filesystem::remove(LogFile(), ignored);
  }
} pointLogAtFile;

}  // namespace

LogCapture::LogCapture() : start_(ReadAll().size()) {}

std::string LogCapture::Added() const {
  const std::string all = ReadAll();
  return start_ <= all.size() ? all.substr(start_) : all;
}

size_t LogCapture::Count(const std::string& text) const {
  const std::string added = Added();
  size_t count = 0;
  // Moves on by the text's length, so matches don't overlap and the text must not be empty.
  for (size_t at = added.find(text); at != std::string::npos; at = added.find(text, at + text.size())) ++count;
  return count;
}

}  // namespace kelvo::test

/*
 * Points the log service at a per-process temporary file and reads back what was added to it. A
 * capture notes the file's length when it is built, and Added() returns the text past that mark.
 */
#include "log_capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvo::test {
namespace {

// The static is built inside pointLogAtFile's constructor, so it is destroyed after that object,
// whose destructor still needs the path.
std::filesystem::path LogFile() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvo-encoders-test-" + std::to_string(getpid()) + ".log");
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
  PointLogAtFile() { setenv("KELVO_LOG", LogFile().c_str(), 1); }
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

}  // namespace kelvo::test

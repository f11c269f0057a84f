/*
 * Sends the program's log to a randomly named file in the temp folder during static
 * initialisation, then reads back what was added since a capture began. A capture holds only a
 * byte offset into that shared file, so captures may overlap. Each query opens the file again and
 * therefore sees lines written up to that moment.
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

std::filesystem::path MakeLogPath() {
  std::random_device random;
  const auto name = "kelvo_sources_test_" + std::to_string(random()) + "_" + std::to_string(random()) + ".log";
  return std::filesystem::temp_directory_path() / name;
}

// Set before main runs, so before the first line chooses the destination.
const std::filesystem::path& LogPath() {
  static const std::filesystem::path path = [] {
    std::filesystem::path made = MakeLogPath();
    kelvo::test::SetEnvironment("KELVO_LOG", made.string());
    return made;
  }();
  return path;
}

const bool kInstalled = !LogPath().empty();

std::uintmax_t SizeOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A log that does not exist yet counts as empty, so the capture starts at offset 0.
  return error ? 0 : size;
}

}  // namespace

LogCapture::LogCapture() : start_(kInstalled ? SizeOf(LogPath()) : 0) {}

std::vector<std::string> LogCapture::Lines() const {
  std::ifstream file(LogPath(), std::ios::binary);
  file.seekg(static_cast<std::streamoff>(start_));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

// Counts matching lines, not occurrences: a line containing the text twice adds one.
int LogCapture::Count(const std::string& text) const {
  int count = 0;
  for (const std::string& line : Lines()) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace kelvo::test

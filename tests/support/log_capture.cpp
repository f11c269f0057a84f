/*
 * Sends the program's log to a randomly named temporary file and lets a test read what was added
 * since a given moment. The static testLogFile sets KELVO_LOG during static initialisation and
 * removes the file at exit. A LogCapture stores only the file size at its construction, and each
 * query opens the file again and reads from that offset, so later lines show up in later calls.
 */
#include "support/log_capture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

#include "support/test_environment.h"

namespace kelvo::test {

namespace {

std::filesystem::path CreateLogFile() {
  std::random_device random;
  const std::string name = "kelvo-test-log-" + std::to_string(random()) + "-" + std::to_string(random()) + ".log";
  std::filesystem::path file = std::filesystem::temp_directory_path() / name;
  const std::u8string text = file.u8string();
  SetEnvironment("KELVO_LOG", std::string(text.begin(), text.end()));
  return file;
}

// Set up during static initialisation, before the first log line.
struct TestLogFile {
  std::filesystem::path path = CreateLogFile();
  ~TestLogFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // may stay behind while the log holds it open
  }
};
const TestLogFile testLogFile;

uintmax_t CurrentSize() {
  std::error_code error;
  // Before the first log line there may be no file, and the size then counts as 0, so the capture
  // covers the log from its beginning.
  const uintmax_t size = std::filesystem::file_size(testLogFile.path, error);
  return error ? 0 : size;
}

// "2024-01-02 03:04:05.678 [1234] message" -> "message"
std::string MessageOf(const std::string& line) {
  const size_t threadEnd = line.find("] ");
  return threadEnd == std::string::npos ? line : line.substr(threadEnd + 2);
}

}  // namespace

LogCapture::LogCapture() : start_(CurrentSize()) {}

std::string LogCapture::Added() const {
  std::ifstream in(testLogFile.path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start_));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LogCapture::Messages() const {
  std::ifstream in(testLogFile.path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start_));
  std::vector<std::string> messages;
  std::string line;
  while (std::getline(in, line)) messages.push_back(MessageOf(line));
  return messages;
}

// Counts messages, not occurrences: a line holding the text twice adds one.
int LogCapture::Count(std::string_view text) const {
  int count = 0;
  for (const std::string& message : Messages()) {
    if (message.find(text) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace kelvo::test

/*
 * Gives each test a folder of its own, runs the recorder that lies beside the test program, and
 * fetches results through shell commands. SetUp creates the folder that Record's runs write to,
 * and TearDown removes it unless the test failed. The frame readers build on CommandOutput and
 * return raw RGB bytes, or nothing when the size is wrong.
 */
#include "recorder_fixture.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace kelvo::e2e {

namespace fs = std::filesystem;

std::string BinFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? fs::path(std::string(path, static_cast<size_t>(length))).parent_path().string() : ".";
}

void RecorderTest::SetUp() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    // Names of parameterised tests hold slashes: "Containers/PlayerTest" becomes
    // "Containers-PlayerTest". Kept, they would nest folders, and TearDown would remove just the
    // innermost.
    if (c == '/') c = '-';
  }
  folder_ = (fs::temp_directory_path() / ("kelvo-e2e-" + std::to_string(getpid()) + "-" + name)).string();
  // Process numbers come round again, and a failed run keeps its folder: a
  // later run given the same number must not find that run's recording.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
}

void RecorderTest::TearDown() {
  // A failed test keeps its recording and logs for a look.
  if (!HasFailure())
    fs::remove_all(folder_);
  else
    std::printf("kept for inspection: %s\n", folder_.c_str());
}

std::vector<std::string> RecorderTest::RecorderCommand(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), BinFolder() + "/kelvo-record");
  return arguments;
}

Finished RecorderTest::Record(std::vector<std::string> arguments, double timeoutSeconds) {
  return RunProgram(RecorderCommand(std::move(arguments)), Path("recorder"), timeoutSeconds);
}

std::string CommandOutput(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  // A non-zero exit status discards what was read, so an empty result means either failure or a
  // command that printed nothing.
  return pclose(pipe) == 0 ? text : std::string();
}

std::vector<uint8_t> FirstFrameRgb(const std::string& path, int width, int height) {
  const std::string text =
      CommandOutput("ffmpeg -nostdin -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // A frame of 320x240 must be exactly 230400 bytes; a failed command, a missing frame or another
  // picture size ends here.
  if (text.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> FrameRgbAt(const std::string& path, double seconds, int width, int height) {
  // With -ss after -i, ffmpeg decodes from the start and drops frames before the time, so the
  // result does not depend on the container's index.
  const std::string text = CommandOutput("ffmpeg -nostdin -v error -i '" + path + "' -ss " + std::to_string(seconds) +
                                         " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  if (text.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace kelvo::e2e

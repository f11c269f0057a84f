#include "probe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace muxer_test {

namespace {

// One compact line "section|key=value|key=value"; '\' escapes '|'.
std::pair<std::string, Fields> ParseCompactLine(const std::string& line) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      parts.back().push_back(line[++i]);
    } else if (line[i] == '|') {
      parts.emplace_back();
    } else {
      parts.back().push_back(line[i]);
    }
  }
  Fields fields;
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t equals = parts[i].find('=');
    if (equals != std::string::npos) fields[parts[i].substr(0, equals)] = parts[i].substr(equals + 1);
  }
  return {parts.front(), fields};
}

}  // namespace

std::vector<Fields> Probe::PacketsOf(int streamIndex) const {
  std::vector<Fields> found;
  for (const Fields& packet : packets) {
    const auto index = packet.find("stream_index");
    if (index != packet.end() && index->second == std::to_string(streamIndex)) found.push_back(packet);
  }
  return found;
}

double Probe::Number(const Fields& fields, const std::string& key) const {
  const auto value = fields.find(key);
  if (value == fields.end() || value->second.empty() || value->second == "N/A") return -1.0;
  return std::strtod(value->second.c_str(), nullptr);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (exitCode) *exitCode = -1;
    return output;
  }
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  const int status = pclose(pipe);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

Probe RunFfprobe(const std::filesystem::path& file, const std::string& extra) {
  const std::string command = "ffprobe -v error -show_format -show_streams -show_packets -of compact=p=1:nk=0 " +
                              extra + " " + ShellQuote(file.string()) + " 2>/dev/null";
  int exitCode = 0;
  const std::string output = RunCommand(command, &exitCode);
  Probe probe;
  probe.ok = exitCode == 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    auto [section, fields] = ParseCompactLine(line);
    if (section == "stream") probe.streams.push_back(std::move(fields));
    if (section == "packet") probe.packets.push_back(std::move(fields));
    if (section == "format") probe.format = std::move(fields);
  }
  return probe;
}

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kelvo-muxer-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace muxer_test

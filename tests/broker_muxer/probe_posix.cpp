// ffprobe's own reading, through a pipe.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "probe.h"

namespace muxer_test {

namespace {

// One compact line "section|key=value|key=value"; '\' escapes '|'.
std::pair<std::string, Fields> ParseCompactLine(const std::string& line) {
  // parts.back() is always the field being filled, so an empty line still yields one empty section
  // name.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < line.size(); ++i) {
    // The escaped character is taken literally: "a\|b" stays one field "a|b". A lone backslash at
    // the end of the line is kept.
    if (line[i] == '\\' && i + 1 < line.size()) {
      parts.back().push_back(line[++i]);
    } else if (line[i] == '|') {
      parts.emplace_back();
    } else {
      parts.back().push_back(line[i]);
    }
  }
  Fields fields;
  // Part 0 is the section name, hence the start at 1. Splitting at the first '=' lets a value
  // contain more of them: "k=a=b" gives k and "a=b".
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t equals = parts[i].find('=');
    if (equals != std::string::npos) fields[parts[i].substr(0, equals)] = parts[i].substr(equals + 1);
  }
  return {parts.front(), fields};
}

}  // namespace

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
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
  // pclose returns a wait status, not an exit code; a command ended by a signal reports -1.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

Probe RunFfprobe(const std::filesystem::path& file, const std::string& extra) {
  // p=1 prints the section name first and nk=0 keeps the keys, which is the form ParseCompactLine
  // splits.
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
    // Other section names fall through all three tests, so their lines are dropped.
    if (section == "format") probe.format = std::move(fields);
  }
  return probe;
}

}  // namespace muxer_test

// Reading files back: ffprobe's streams, packets and format as key=value
// maps; running a command and taking its output; a scratch folder per test.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace muxer_test {

using Fields = std::map<std::string, std::string>;

struct Probe {
  bool ok = false;
  std::vector<Fields> streams;
  std::vector<Fields> packets;
  Fields format;

  std::vector<Fields> PacketsOf(int streamIndex) const;
  double Number(const Fields& fields, const std::string& key) const;
};

// ffprobe -show_streams -show_packets -show_format of the file; extra goes
// in front of the file name (e.g. "-read_intervals 2%+#1"). The Windows
// build reads the same fields with libavformat and takes no extra.
Probe RunFfprobe(const std::filesystem::path& file, const std::string& extra = "");

// The command's standard output; exitCode receives its status (POSIX).
std::string RunCommand(const std::string& command, int* exitCode = nullptr);

std::string ShellQuote(const std::string& text);

// The path as libavformat and the muxer take it on every platform: UTF-8.
std::string Utf8Path(const std::filesystem::path& path);

// A fresh, empty folder below the system's temporary folder, removed again.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

}  // namespace muxer_test

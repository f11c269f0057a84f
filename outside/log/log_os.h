// What the log needs from the operating system: environment, the per-user
// log folder, local time and an append-only file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "log_line.h"

namespace qvlog::os {

// The variable's value in UTF-8; nullopt when it is not set.
std::optional<std::string> EnvironmentUtf8(const char* name);

// The folder that holds the log when KELVO_LOG does not name one, not yet
// created; empty when the system gives no per-user location.
std::filesystem::path UserLogFolder();

LocalTime LocalNow() noexcept;

// A file opened for appending: every write lands at the end even when other
// processes write the same file. Not inherited by child processes.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Creates the file when missing.
  bool Open(const std::filesystem::path& path) noexcept;
  // All bytes or false; one system write in the usual case.
  bool Append(std::string_view bytes) noexcept;
  void Close() noexcept;
  bool IsOpen() const noexcept { return handle_ != -1; }

 private:
  intptr_t handle_ = -1;  // file descriptor or HANDLE; both use -1 for none
};

}  // namespace qvlog::os

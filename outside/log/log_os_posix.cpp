/*
 * Reads the environment, the clock and the log file through POSIX calls for the log sink. An
 * AppendFile is closed while handle_ is -1: Open drops any earlier descriptor first, Append then
 * refuses to write, and Close may be repeated.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "log_os.h"

namespace qvlog::os {

std::optional<std::string> EnvironmentUtf8(const char* name) {
  const char* value = getenv(name);
  if (!value) return std::nullopt;
  // Copied, since a later change to the environment may overwrite the storage that getenv points
  // into.
  return std::string(value);
}

std::filesystem::path UserLogFolder() {
  // A relative XDG_STATE_HOME is invalid and ignored, as the XDG rules ask.
  const std::optional<std::string> state = EnvironmentUtf8("XDG_STATE_HOME");
  if (state && !state->empty() && state->front() == '/') return std::filesystem::path(*state) / "kelvo";
  const std::optional<std::string> home = EnvironmentUtf8("HOME");
  if (home && !home->empty()) return std::filesystem::path(*home) / ".local" / "state" / "kelvo";
  return {};
}

LocalTime LocalNow() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalTime time;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return time;
}

bool AppendFile::Open(const std::filesystem::path& path) noexcept {
  Close();
  int fd;
  do {
    // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
    // out of programs started by exec.
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd == -1 && errno == EINTR);
  handle_ = fd;
  return fd != -1;
}

bool AppendFile::Append(std::string_view bytes) noexcept {
  if (handle_ == -1) return false;
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked: with 60 of 100 written, the loop goes on with the
    // last 40.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void AppendFile::Close() noexcept {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace qvlog::os

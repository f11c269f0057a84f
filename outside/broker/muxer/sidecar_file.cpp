/*
 * Writes the sidecar's lines under one mutex that guards the file, its path and the logging flag.
 * Open and Reopen share OpenLocked, which expects the caller to hold that mutex.
 */
#include "sidecar_file.h"

#include <cerrno>
#include <cstring>

#include "file_names.h"
#include "qv_log.h"

namespace broker::mux {

bool SidecarFile::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) return false;
  return OpenLocked(path);
}

// Closing and opening under one lock means a concurrent WriteLine lands in the old file or the new
// one, never between them.
bool SidecarFile::Reopen(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_) return false;
  std::fclose(file_);
  file_ = nullptr;
  return OpenLocked(path);
}

bool SidecarFile::OpenLocked(const std::string& path) {
  file_ = OpenFileNamed(path, "wb");
  if (!file_) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! cannot create the data sidecar \"%s\": %s"), path.c_str(),
                std::strerror(errno));
    return false;
  }
  path_ = path;
  // Each newly opened file may log its first write failure again.
  failureLogged_ = false;
  return true;
}

bool SidecarFile::WriteLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_) return false;
  // The steps stop at the first failure; the flush hands the line to the system before success is
  // reported.
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                       std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
  if (!written && !failureLogged_) {
    failureLogged_ = true;
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! writing the data sidecar \"%s\" failed: %s"), path_.c_str(),
                std::strerror(errno));
  }
  return written;
}

void SidecarFile::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void SidecarFile::Remove() {
  // Close takes the mutex itself and the mutex is not recursive, so it must run before the lock
  // below.
  Close();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

}  // namespace broker::mux

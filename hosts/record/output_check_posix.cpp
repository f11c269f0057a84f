/*
 * Answers the questions of the output check with POSIX calls: lstat for the kind of file, a trial
 * flock for a running recording, and stat with access for the folder.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "output_check_platform.h"

namespace kelvo::record {

PathKind KindAt(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return PathKind::kMissing;
  const mode_t mode = info.st_mode;
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISLNK(mode)) return PathKind::kLink;
  if (S_ISDIR(mode)) return PathKind::kDirectory;
  if (S_ISFIFO(mode)) return PathKind::kFifo;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  return PathKind::kOther;
}

bool LockedByAnotherRecording(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from hanging the open, and O_NOFOLLOW makes a link fail it.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  // Only EWOULDBLOCK means that another holder has the lock. A lock gained by this trial goes away
  // with the close below.
  const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(descriptor);
  return locked;
}

std::optional<std::string> FolderProblem(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return "cannot write " + path + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "cannot write " + path + ": " + std::strerror(ENOTDIR);
  // Creating a file in a folder takes both write and search permission on it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write " + path + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace kelvo::record

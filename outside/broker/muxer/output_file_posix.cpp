/*
 * Inspects the output path and holds a recording's lock with POSIX calls. Take opens or creates
 * the temporary file, locks it, then probes the published file for a lock held by another
 * recording. The descriptor it keeps is the lock, and the destructor closes it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_file.h"

namespace broker::mux {

namespace {

const char* KindOf(mode_t mode) noexcept {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

OutputProblem Failure(int code, const std::string& text) { return OutputProblem{code, text}; }

// True when another open file description holds the lock.
bool HeldElsewhere(int descriptor) noexcept {
  // Does not wait. On success the lock stays with the descriptor, which is how Take acquires its
  // own.
  return flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

OutputProblem ForeignFileProblem(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself rather than its target, so a link to a regular file is refused
  // too.
  if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return Failure(S_ISDIR(info.st_mode) ? EISDIR : EEXIST,
                 "\"" + path + "\" is " + KindOf(info.st_mode) + "; a recording replaces only a regular file");
}

std::unique_ptr<OutputLock> OutputLock::Take(const std::string& temporaryPath, const std::string& outputPath,
                                             OutputProblem* problem) {
  // Asked before the open, because O_CREAT hides whether the file was already there.
  const bool existed = access(temporaryPath.c_str(), F_OK) == 0;
  // O_NONBLOCK: a FIFO planted here must not stop the recording at open.
  const int descriptor = open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    *problem = Failure(errno, "cannot create \"" + temporaryPath + "\": " + std::strerror(errno));
    return nullptr;
  }
  const auto refuse = [&](const std::string& text) {
    // A file that was there before the call may belong to the other recording, so it stays.
    if (!existed) unlink(temporaryPath.c_str());
    close(descriptor);
    *problem = Failure(EBUSY, text);
    return nullptr;
  };
  if (HeldElsewhere(descriptor)) return refuse("another recording is writing \"" + temporaryPath + "\"");
  // A flock follows the open file through a rename, so a recording already renamed to its output
  // path is found here. Without O_CREAT, an absent output is left absent.
  const int published = open(outputPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (published >= 0) {
    const bool held = HeldElsewhere(published);
    // Also drops the lock that the probe itself may just have taken.
    close(published);
    if (held) return refuse("another recording is writing \"" + outputPath + "\"");
  }
  return std::unique_ptr<OutputLock>(new OutputLock(descriptor));
}

OutputLock::~OutputLock() { close(static_cast<int>(handle_)); }

}  // namespace broker::mux

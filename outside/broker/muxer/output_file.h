// What the muxer asks of the file system at the output path: that the
// path is free for a recording (absent, or an ordinary file: never a
// device, FIFO, folder, socket or symbolic link, which a rename would
// replace or a write would go through), and an exclusive lock on the file
// being written, so that a second recording to the same path is refused
// instead of silently replacing the first.
//
// The lock is advisory on POSIX (flock on the whole file) and a byte-range
// lock far beyond any real file length on Windows (LockFileEx), which
// stops nobody's reads or writes of the data itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace broker::mux {

// A refusal with an errno-style code, for the log and the muxer's status.
struct OutputProblem {
  int code = 0;  // 0: none
  std::string text;
  explicit operator bool() const noexcept { return code != 0; }
};

// Why the path cannot be created or replaced by a recording: it names
// something other than a regular file. Nothing when it is absent or a
// regular file.
OutputProblem ForeignFileProblem(const std::string& path);

class OutputLock {
 public:
  // Locks the temporary file (created empty when absent, never followed
  // through a symbolic link) and checks that no other recording holds the
  // published file. Null with the reason when either is taken.
  static std::unique_ptr<OutputLock> Take(const std::string& temporaryPath, const std::string& outputPath,
                                          OutputProblem* problem);
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  // Releases the lock.
  ~OutputLock();

 private:
  explicit OutputLock(intptr_t handle) noexcept : handle_(handle) {}
  intptr_t handle_;
};

}  // namespace broker::mux

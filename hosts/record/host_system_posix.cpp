/*
 * Answers the recorder's questions about files, terminals and process settings with single POSIX
 * or Linux calls. The signal and memory settings apply to the whole process.
 */
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "host_system.h"

namespace kelvo::record {

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsReadableFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

int64_t FileBytes(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link gives the size of its target, while RemoveFile deletes
  // the link itself.
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

// The final 1 replaces a value that is already set.
void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

// With the signal ignored, a write past the limit fails with EFBIG instead of ending the process.
void TreatFileSizeLimitAsWriteFailure() { std::signal(SIGXFSZ, SIG_IGN); }

// A kernel without transparent huge pages refuses it: nothing to keep off then.
void KeepMemoryInSmallPages() { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); }

}  // namespace kelvo::record

/*
 * Does the path check and the recording lock with Win32 calls. Take opens the temporary file,
 * locks one byte of it, then tries the same byte in the published file to see whether another
 * recording holds it. The open handle carries the lock until the destructor closes it.
 */
#include <windows.h>

#include <cerrno>

#include "output_file.h"
#include "wide_path.h"

namespace broker::mux {

namespace {

// Far beyond any file a recording makes: locking it blocks no real I/O.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// Sharing read, write and delete lets other handles open, rename or delete the file while it is
// held, so the byte lock alone tells recordings apart. The reparse flag opens a link itself, not
// its target.
HANDLE OpenShared(const std::string& path, DWORD disposition) {
  return CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool LockRegion(HANDLE file) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  // Locks one byte at offset 0x40000000 * 2^32 = 2^62 and fails at once instead of waiting when it
  // is taken.
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

}  // namespace

OutputProblem ForeignFileProblem(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  // Tested before the directory bit, because a junction carries both attributes and would
  // otherwise be reported as a directory.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return {EEXIST, "\"" + path + "\" is a symbolic link or junction; a recording replaces only a regular file"};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return {EISDIR, "\"" + path + "\" is a directory; a recording replaces only a regular file"};
  if (attributes & FILE_ATTRIBUTE_DEVICE)
    return {EEXIST, "\"" + path + "\" is a device; a recording replaces only a regular file"};
  return {};
}

std::unique_ptr<OutputLock> OutputLock::Take(const std::string& temporaryPath, const std::string& outputPath,
                                             OutputProblem* problem) {
  // OPEN_ALWAYS creates a missing file, so this must be asked first.
  const bool existed = GetFileAttributesW(WidePath(temporaryPath).c_str()) != INVALID_FILE_ATTRIBUTES;
  HANDLE file = OpenShared(temporaryPath, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = {EACCES, "cannot create \"" + temporaryPath + "\""};
    return nullptr;
  }
  const auto refuse = [&](const std::string& path) {
    CloseHandle(file);
    // The handle is closed first, since a deletion completes only once the last handle is gone.
    if (!existed) DeleteFileW(WidePath(temporaryPath).c_str());
    *problem = {EBUSY, "another recording is writing \"" + path + "\""};
    return nullptr;
  };
  if (!LockRegion(file)) return refuse(temporaryPath);
  HANDLE published = OpenShared(outputPath, OPEN_EXISTING);
  if (published != INVALID_HANDLE_VALUE) {
    const bool free = LockRegion(published);
    CloseHandle(published);  // closing the handle releases its lock
    if (!free) return refuse(outputPath);
  }
  return std::unique_ptr<OutputLock>(new OutputLock(reinterpret_cast<intptr_t>(file)));
}

OutputLock::~OutputLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace broker::mux

/*
 * Answers the questions of the output check with Windows calls: file attributes give the kind of a
 * path and the state of its folder, and a trial lock on one far byte shows a running recording.
 */
#include <windows.h>

#include <filesystem>

#include "output_check_platform.h"
#include "utf16_text_win32.h"
#include "utf8_path.h"

namespace kelvo::record {

namespace {

// The muxer holds a one-byte lock far beyond any real file length (at
// 2^62): a second lock of that byte fails while it records.
constexpr DWORD kRecordingLockOffsetHigh = 0x40000000;

}  // namespace

PathKind KindAt(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  // Tested before the directory bit, because a junction carries both attributes and has to count
  // as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kDevice;
  return PathKind::kRegular;
}

bool LockedByAnotherRecording(const std::string& path) {
  // Sharing read, write and delete lets this open succeed beside a program that is writing the
  // file.
  HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at{};
  at.OffsetHigh = kRecordingLockOffsetHigh;
  // Fails at once instead of waiting; any failure counts as locked.
  const bool locked = !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  if (!locked) UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
  return locked;
}

std::optional<std::string> FolderProblem(const std::string& path) {
  std::filesystem::path folder = inspect::Utf8Path(path).parent_path();
  if (folder.empty()) folder = ".";
  const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
  // The wording follows what strerror says for the same cases on POSIX.
  if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot write " + path + ": No such file or directory";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "cannot write " + path + ": Not a directory";
  return std::nullopt;
}

}  // namespace kelvo::record

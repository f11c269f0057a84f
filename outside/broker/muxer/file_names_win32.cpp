/*
 * Widens each UTF-8 path for the Windows call and reports failures the way the C library does.
 */
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "file_names.h"
#include "wide_path.h"

namespace broker::mux {

std::FILE* OpenFileNamed(const std::string& path, const char* mode) noexcept {
  // Widening character by character is enough because fopen modes are ASCII.
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(WidePath(path).c_str(), wideMode.c_str());
}

bool RemoveFileNamed(const std::string& path) noexcept {
  return DeleteFileW(WidePath(path).c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool RenameFileNamed(const std::string& from, const std::string& to) noexcept {
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  // MoveFileExW does not set errno, so its error is translated here for callers that read errno.
  errno = GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION ? EACCES : EIO;
  return false;
}

}  // namespace broker::mux

/*
 * Reads the environment, the clock and the log file through Windows calls for the log sink. The
 * file's HANDLE is kept as an integer in handle_, with -1 for closed, so Append and Close test
 * that value before they turn it back into a HANDLE.
 */
#include <windows.h>
#include <stdlib.h>

#include "common/text.h"
#include "log_os.h"

namespace qvlog::os {

std::optional<std::string> EnvironmentUtf8(const char* name) {
  // The wide environment, so that values outside the ANSI code page survive.
  std::wstring wideName;
  while (*name) wideName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*name++)));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (!value) return std::nullopt;
  return kelvo::common::ToUtf8(value);
}

std::filesystem::path UserLogFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  // Unset and empty both give an empty path, on which the sink falls back to stderr.
  if (!local || !*local) return {};
  return std::filesystem::path(local) / L"Kelvo";
}

LocalTime LocalNow() noexcept {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  LocalTime time;
  time.year = local.wYear;
  time.month = local.wMonth;
  time.day = local.wDay;
  time.hour = local.wHour;
  time.minute = local.wMinute;
  time.second = local.wSecond;
  time.millisecond = local.wMilliseconds;
  return time;
}

bool AppendFile::Open(const std::filesystem::path& path) noexcept {
  // Leaves handle_ at -1, so after a failed open Append returns false.
  Close();
  // Append-only access makes each write land at the end of the file; no
  // security attributes: child processes do not inherit the handle.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool AppendFile::Append(std::string_view bytes) noexcept {
  if (handle_ == -1) return false;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so longer text goes out in pieces of at most 1 GiB: 2.5 GiB
    // as 1, 1 and 0.5.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // A successful call that wrote nothing counts as a failure too, because the loop would make no
    // progress.
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void AppendFile::Close() noexcept {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace qvlog::os

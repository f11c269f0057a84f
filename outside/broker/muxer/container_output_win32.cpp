/*
 * Carries libavformat's buffered writes and seeks to a Win32 file handle, which travels from open
 * to close as the context's opaque pointer. Both callbacks report failure as a negative AVERROR
 * code taken from the thread's last Win32 error.
 */
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "container_output.h"
#include "wide_path.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace broker::mux {

namespace {

constexpr int kBufferSize = 64 * 1024;

// Must run directly after the failed call, before another Win32 call can replace the last error.
int ErrorOfLastCall() {
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return AVERROR(ENOSPC);
    case ERROR_FILE_TOO_LARGE:
      return AVERROR(EFBIG);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return AVERROR(EACCES);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      return AVERROR(ENOENT);
    default:
      return AVERROR(EIO);
  }
}

int WritePacket(void* opaque, uint8_t* data, int size) {
  DWORD written = 0;
  if (!WriteFile(static_cast<HANDLE>(opaque), data, static_cast<DWORD>(size), &written, nullptr))
    return ErrorOfLastCall();
  return static_cast<int>(written);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  const auto file = static_cast<HANDLE>(opaque);
  LARGE_INTEGER value{};
  // This request asks for the file's size and must leave the position alone, so it is answered
  // before whence is read as an origin.
  if (whence & AVSEEK_SIZE) return GetFileSizeEx(file, &value) ? value.QuadPart : ErrorOfLastCall();
  DWORD method = FILE_BEGIN;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      method = FILE_BEGIN;
      break;
    case SEEK_CUR:
      method = FILE_CURRENT;
      break;
    case SEEK_END:
      method = FILE_END;
      break;
    default:
      return AVERROR(EINVAL);
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &value, method)) return ErrorOfLastCall();
  return value.QuadPart;
}

}  // namespace

int OpenContainerOutput(AVIOContext** output, const std::string& path) {
  *output = nullptr;
  // The reparse point flag opens a symbolic link itself and does not follow it to its target.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE | GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrorOfLastCall();
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer) *output = avio_alloc_context(buffer, kBufferSize, 1, file, nullptr, &WritePacket, &Seek);
  if (!*output) {
    // Reached with a null buffer too, which av_free accepts.
    av_free(buffer);
    CloseHandle(file);
    return AVERROR(ENOMEM);
  }
  return 0;
}

void CloseContainerOutput(AVIOContext** output) noexcept {
  if (!*output) return;
  // Flushing calls WritePacket, so the handle has to be open still. The buffer is freed through
  // the context, because libavformat may have replaced the one allocated at opening.
  avio_flush(*output);
  CloseHandle(static_cast<HANDLE>((*output)->opaque));
  av_freep(&(*output)->buffer);
  avio_context_free(output);
}

}  // namespace broker::mux

#include <windows.h>

#include <filesystem>

#include "engine_platform.h"

namespace example {

DllGetClassObjectFn LoadEngine(const std::string& path, std::string* error) {
  // kelvo.dll imports Qv_Log.DLL, Qv_Image.dll and libcodeckit.dll, which lie
  // beside it: the altered search path makes the loader look there first.
  // It wants a full path with backslashes (CMake writes forward slashes).
  std::error_code error_code;
  const std::filesystem::path full = std::filesystem::absolute(path, error_code).make_preferred();
  HMODULE library = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) {
    *error = "LoadLibraryExW failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  FARPROC symbol = GetProcAddress(library, "DllGetClassObject");
  if (!symbol) {
    *error = "no DllGetClassObject in " + path;
    return nullptr;
  }
  return reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void*>(symbol));
}

uint64_t EngineClockNanoseconds() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // The engine's own conversion: counts times 1e9 over the frequency, in double.
  return static_cast<uint64_t>(static_cast<double>(count.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart));
}

}  // namespace example

/*
 * Loads libraries from the executable's folder and looks up their exports by name or ordinal.
 * Paths are handled as UTF-16 towards the system and as UTF-8 towards callers.
 */
#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime_library.h"
#include "utf16_text_win32.h"

namespace kelvo::record {

std::string ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".";
    // A complete path returns a length without its terminator, hence below the buffer size. A
    // truncated one returns the full size, so the buffer doubles, from 260 to 520 and on, and the
    // call repeats.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(folder.data()), folder.size()));
}

std::string RuntimeLibraryFile(std::string_view systemName) { return std::string(systemName); }

void* LoadBesideProgram(std::string_view systemName, std::string* error) {
  const std::string path = ProgramDirectory() + "\\" + RuntimeLibraryFile(systemName);
  // Only the program's folder and the system's: never the current directory.
  HMODULE library =
      LoadLibraryExW(ToWide(path).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library && error) *error = path + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* FindExport(void* library, const char* name, int ordinal) {
  if (!library) return nullptr;
  const auto module = static_cast<HMODULE>(library);
  // A positive ordinal takes precedence and name is then not used; MAKEINTRESOURCEA packs the
  // number into the pointer argument.
  FARPROC found = ordinal > 0 ? GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) : GetProcAddress(module, name);
  return reinterpret_cast<void*>(found);
}

}  // namespace kelvo::record

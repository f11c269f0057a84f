/*
 * Loads DLLs, finds their exports by name or ordinal and tells which folder a module lies in. A
 * load by name is turned into a full path beside this module, with ModuleDirectoryOf supplying the
 * folder; a load by path goes to the system as given. Handles are HMODULEs behind an untyped
 * handle, cast back at each use, and a null handle is accepted and does nothing.
 */
#include <windows.h>

#include "common/dynamic_library.h"

namespace kelvo::common {

std::string PlatformLibraryFileName(std::string_view name) { return std::string(name); }

LibraryHandle LoadLibraryByName(const KelvoChar* name) noexcept {
  if (!name || !*name) return nullptr;
  // Only the engine's own directory: never the current directory, which is
  // where a planted library would wait.
  const KString directory = ModuleDirectoryOf(reinterpret_cast<const void*>(&LoadLibraryByName));
  // Without a known folder the load fails; passing the bare name on would bring back the system's
  // search.
  if (directory.empty()) return nullptr;
  const KString path = directory + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

LibraryHandle LoadLibraryByPath(const char* path) noexcept {
  if (!path || !*path) return nullptr;
  // The library's own folder serves its dependencies.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void UnloadLibrary(LibraryHandle library) noexcept {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

void* FindExport(LibraryHandle library, const char* name) noexcept {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* FindOrdinal(LibraryHandle library, uint16_t ordinal) noexcept {
  if (!library) return nullptr;
  // The ordinal travels in the low word of the name pointer, which is how GetProcAddress tells it
  // from a string.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

KString ModuleDirectoryOf(const void* address) {
  HMODULE module = nullptr;
  // The address may be any code or data inside the module. The reference count is left unchanged,
  // so there is no handle to free afterwards.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
  // A truncated path is reported as the full buffer size, so a length equal to the capacity counts
  // as failure, as 0 does.
  if (length == 0 || length >= sizeof path / sizeof path[0]) return {};
  KString file(path, length);
  const size_t slash = file.find_last_of(L"\\/");
  // The separator is cut off: "C:\x.dll" gives "C:", and LoadLibraryByName puts the backslash back
  // when it joins.
  return slash == KString::npos ? KString{} : file.substr(0, slash);
}

bool LibrariesExportOrdinals() noexcept { return true; }

}  // namespace kelvo::common

/*
 * Finds an already loaded module by its path.
 */
#include <windows.h>

#include "common/text.h"
#include "loaded_library.h"

namespace kelvo::test {

common::LibraryHandle OpenIfLoaded(const std::string& file) {
  std::wstring path = common::FromAnsi(file);
  for (wchar_t& c : path) {
    // GetModuleHandleExW wants backslashes in a path, while DoubleLibraryPath joins with forward
    // slashes.
    if (c == L'/') c = L'\\';
  }
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(0, path.c_str(), &module)) return nullptr;  // 0: takes a reference
  return module;
}

}  // namespace kelvo::test

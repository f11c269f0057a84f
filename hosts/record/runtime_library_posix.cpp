/*
 * Finds libraries next to the running executable through /proc/self/exe and loads them by full
 * path, after turning a system name such as "kelvo.dll" into "libkelvo.so".
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "runtime_library.h"

namespace kelvo::record {

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  // readlink writes no terminator, so the string is built from the returned length.
  std::string full(path, static_cast<size_t>(length));
  const size_t slash = full.rfind('/');
  return slash == std::string::npos ? "." : full.substr(0, slash);
}

std::string RuntimeLibraryFile(std::string_view systemName) {
  std::string base(systemName);
  // The suffix is matched in any letter case, and a name that is just ".dll" keeps it.
  if (base.size() > 4) {
    std::string extension = base.substr(base.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (extension == ".dll") base.resize(base.size() - 4);
  }
  return base.starts_with("lib") ? base + ".so" : "lib" + base + ".so";
}

void* LoadBesideProgram(std::string_view systemName, std::string* error) {
  const std::string path = ProgramDirectory() + "/" + RuntimeLibraryFile(systemName);
  // RTLD_NOW makes unresolved symbols fail here, where the reason can be reported, instead of at a
  // later call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && error) *error = path + ": " + dlerror();
  return library;
}

// The ordinal is ignored; lookup is by name.
void* FindExport(void* library, const char* name, int) { return library ? dlsym(library, name) : nullptr; }

}  // namespace kelvo::record

/*
 * Opens and closes shared libraries through the dynamic linker and looks up symbols in them. Both
 * loaders return null for a null or empty name, turn the rest into a file name and end in Open, so
 * one set of dlopen flags serves all loads. A load by bare name also depends on ModuleDirectoryOf,
 * which finds the folder of the binary containing this code.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "common/dynamic_library.h"

namespace kelvo::common {

namespace {

// "/opt/a/b.so" gives "/opt/a", "/b.so" gives "/" and a bare "b.so" gives ".", so the result is
// never empty.
std::string DirectoryOfFile(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps the
// library's symbols from resolving references in libraries loaded afterwards.
LibraryHandle Open(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

std::string PlatformLibraryFileName(std::string_view name) { return PosixLibraryFileName(name); }

LibraryHandle LoadLibraryByName(const KelvoChar* name) noexcept {
  if (!name || !*name) return nullptr;
  const std::string file = PosixLibraryFileName(ToUtf8(name));
  // A name with a slash is already a path, so it is opened as it stands and neither search
  // applies.
  if (file.find('/') != std::string::npos) return Open(file);
  // The engine's own directory first, then the dynamic linker's search.
  const std::string ownDirectory = ToUtf8(ModuleDirectoryOf(reinterpret_cast<const void*>(&LoadLibraryByName)));
  if (!ownDirectory.empty()) {
    if (LibraryHandle library = Open(ownDirectory + "/" + file)) return library;
  }
  return Open(file);
}

LibraryHandle LoadLibraryByPath(const char* path) noexcept {
  if (!path || !*path) return nullptr;
  return Open(PosixLibraryFileName(path));
}

void UnloadLibrary(LibraryHandle library) noexcept {
  if (library) dlclose(library);
}

void* FindExport(LibraryHandle library, const char* name) noexcept {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void* FindOrdinal(LibraryHandle, uint16_t) noexcept { return nullptr; }

KString ModuleDirectoryOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  // The linker may report a relative or symlinked name. realpath turns it into the real file's
  // absolute path, so the directory is where the file lies; if that fails, the reported name is
  // used.
  const std::string file = realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
  return FromUtf8(DirectoryOfFile(file));
}

bool LibrariesExportOrdinals() noexcept { return false; }

}  // namespace kelvo::common

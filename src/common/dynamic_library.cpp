/*
 * Maps the system's library names to POSIX file names by text alone, without looking at the disk.
 */
#include <cctype>

#include "common/dynamic_library.h"

namespace kelvo::common {

namespace {

bool EndsWithDll(std::string_view name) {
  // Keeps the subtraction below from wrapping around for short names.
  if (name.size() < 4) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  // tolower needs a value in the unsigned char range, hence the casts.
  return ending[0] == '.' && std::tolower(static_cast<unsigned char>(ending[1])) == 'd' &&
         std::tolower(static_cast<unsigned char>(ending[2])) == 'l' &&
         std::tolower(static_cast<unsigned char>(ending[3])) == 'l';
}

}  // namespace

std::string PosixLibraryFileName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  // Without a separator the directory part is empty and the whole name is the file.
  const size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view directory = name.substr(0, fileStart);
  const std::string_view file = name.substr(fileStart);
  if (!EndsWithDll(file)) return std::string(name);
  const std::string_view base = file.substr(0, file.size() - 4);
  const bool hasLibPrefix = base.substr(0, 3) == "lib";
  // "plugins/Foo.dll" becomes "plugins/libFoo.so", and "libFoo.dll" becomes "libFoo.so" without a
  // second prefix.
  return std::string(directory) + (hasLibPrefix ? "" : "lib") + std::string(base) + ".so";
}

}  // namespace kelvo::common

/*
 * Hands the UTF-8 paths unchanged to the C library, which sets errno itself; removing a file that
 * does not exist counts as success.
 */
#include <cerrno>
#include <cstdio>

#include "file_names.h"

namespace broker::mux {

std::FILE* OpenFileNamed(const std::string& path, const char* mode) noexcept { return std::fopen(path.c_str(), mode); }

bool RemoveFileNamed(const std::string& path) noexcept { return std::remove(path.c_str()) == 0 || errno == ENOENT; }

bool RenameFileNamed(const std::string& from, const std::string& to) noexcept {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace broker::mux

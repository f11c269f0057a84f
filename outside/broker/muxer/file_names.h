// Files named by UTF-8 paths, as the muxer's paths are on every platform:
// on Windows through the wide-character calls, so that any name works.
#pragma once

#include <cstdio>
#include <string>

namespace broker::mux {

// fopen's modes; null with errno set when the file cannot be opened.
std::FILE* OpenFileNamed(const std::string& path, const char* mode) noexcept;
// True when the file is gone (or was never there).
bool RemoveFileNamed(const std::string& path) noexcept;
// Puts from in place of to, replacing a file there; false with errno set.
bool RenameFileNamed(const std::string& from, const std::string& to) noexcept;

}  // namespace broker::mux

// A UTF-8 file name as a file-system path: on Windows the wide form, so
// that names outside the ANSI code page open too.
#pragma once

#include <filesystem>
#include <string>

namespace kelvo::inspect {

inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace kelvo::inspect

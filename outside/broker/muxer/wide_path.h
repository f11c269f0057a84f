// Windows: the UTF-16 form of a UTF-8 path, for the wide-character calls.
#pragma once

#include <windows.h>

#include <string>

namespace broker::mux {

inline std::wstring WidePath(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace broker::mux

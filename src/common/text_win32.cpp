/*
 * Converts between UTF-16 and the system code page with two system calls each: the first measures
 * the result, the second fills a string of that size. Empty input returns early, because the
 * system calls treat a zero length as an error.
 */
#include <windows.h>

#include "common/text.h"

namespace kelvo::common {

std::string ToAnsi(KStringView text) {
  if (text.empty()) return {};
  const int units = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  // The input length is passed explicitly, so the measured size includes no terminator and the
  // string holds just the converted text.
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
  return out;
}

KString FromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int bytes = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return {};
  KString out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, out.data(), units);
  return out;
}

}  // namespace kelvo::common

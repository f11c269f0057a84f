// The recorder's UTF-8 text as the wide strings that the system's calls
// take (UTF-16 in wchar_t on Windows).
#pragma once

#include <string>
#include <string_view>

#include "utf16_text.h"

namespace kelvo::record {

// Invalid sequences become U+FFFD, as with ToUtf16.
inline std::wstring ToWide(std::string_view utf8) {
  const std::u16string text = ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

}  // namespace kelvo::record

/*
 * Converts text between UTF-8 and UTF-16 and checks or escapes UTF-8 for messages. The three
 * functions that read UTF-8 share one loop: decode at the current byte, treat a length of 0 as
 * invalid, otherwise advance by the length. Bad input is replaced or escaped, never dropped.
 */
#include "utf16_text.h"

#include <cstdio>

#include "common/utf8_sequence.h"

namespace kelvo::record {

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const common::Utf8Sequence decoded = common::DecodeUtf8At(utf8, i);
    if (decoded.length == 0) {
      out.push_back(u'\uFFFD');
      // Moves on by a single byte, so decoding can pick up again at the next one.
      ++i;
      continue;
    }
    char32_t code = decoded.code;
    if (code >= 0x10000) {
      // For U+1F600 this leaves 0xF600; its upper bits give 0xD83D and its lower ten bits 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += decoded.length;
  }
  return out;
}

std::string ToUtf8(std::u16string_view utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate, so the loop does not see it again.
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    common::AppendUtf8(out, code);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const common::Utf8Sequence decoded = common::DecodeUtf8At(text, i);
    if (decoded.length == 0) return false;
    i += decoded.length;
  }
  return true;
}

std::string EscapeInvalidUtf8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const common::Utf8Sequence decoded = common::DecodeUtf8At(text, i);
    if (decoded.length == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escaped;
      ++i;
      continue;
    }
    out.append(text.substr(i, decoded.length));
    i += decoded.length;
  }
  return out;
}

}  // namespace kelvo::record

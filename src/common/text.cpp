/*
 * Measures UTF-16 text and converts it to and from UTF-8, one code point at a time. This code
 * handles the surrogate pairs and leaves the UTF-8 bytes to DecodeUtf8At and AppendUtf8. Invalid
 * input on either side is skipped and the conversion goes on after it.
 */
#include "common/text.h"

#include <cstdint>

#include "common/utf8_sequence.h"

namespace kelvo::common {

size_t TextLength(const KelvoChar* text) noexcept {
  if (!text) return 0;
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

namespace {

void AppendUtf16(KString& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<KelvoChar>(cp));
  } else {
    cp -= 0x10000;
    // For 0x1F600 the remainder is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten,
    // 0x200, give 0xDE00.
    out.push_back(static_cast<KelvoChar>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<KelvoChar>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::string ToUtf8(KStringView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = static_cast<uint16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < text.size()) {
        uint32_t low = static_cast<uint16_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          // Steps over the low half, already used. When no low half follows, only the high one is
          // skipped and the next unit is judged on its own.
          ++i;
        }
      }
      continue;  // a lone surrogate has no representation: dropped
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;
    AppendUtf8(out, unit);
  }
  return out;
}

KString FromUtf8(std::string_view text) {
  KString out;
  // Enough for any input: one to three bytes become one unit and four bytes become two.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = DecodeUtf8At(text, i);
    if (sequence.length == 0) {
      ++i;  // not a valid sequence: dropped, byte by byte
      continue;
    }
    AppendUtf16(out, sequence.code);
    i += sequence.length;
  }
  return out;
}

}  // namespace kelvo::common

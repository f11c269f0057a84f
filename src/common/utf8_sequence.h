// The one UTF-8 decoder and encoder of the tree: what the text conversions,
// the data sidecar's text test, the chapter list and the recorder's path
// check and messages read and write UTF-8 with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::common {

struct Utf8Sequence {
  char32_t code = 0;
  size_t length = 0;  // 0: the byte at the start begins no valid sequence
};

// The scalar value whose sequence starts at text[i] (i < text.size()).
// Only well-formed, shortest-form sequences count: no stray or missing
// continuation bytes, no overlong forms (an overlong one could smuggle '/'
// or NUL past a check), no surrogates, nothing above U+10FFFF.
Utf8Sequence DecodeUtf8At(std::string_view text, size_t i) noexcept;

// The one to four bytes of `code` (at most U+10FFFF) appended to out.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace kelvo::common

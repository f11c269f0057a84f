// UTF-8 text of the command line as the UTF-16 that crosses the engine's interface.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::record {

// Invalid sequences become U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
// The inverse; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view utf16);
// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// The text with every byte of an invalid sequence shown as \xNN, for messages.
std::string EscapeInvalidUtf8(std::string_view text);

}  // namespace kelvo::record

// Text in JSON: string escaping, and the test whether a payload reads as
// text (valid UTF-8 without control characters other than tab and line
// breaks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace broker::mux {

// Appends text as a JSON string literal, quotes included. The text should
// be valid UTF-8 (what is not becomes U+FFFD); control characters below
// U+0020 are escaped.
void AppendJsonString(std::string& out, std::string_view text);

// The payload as text when it is printable UTF-8 (trailing NUL bytes, as
// C strings end, are not part of it); null otherwise or when nothing is left.
std::optional<std::string_view> PrintableText(std::span<const uint8_t> payload);

}  // namespace broker::mux

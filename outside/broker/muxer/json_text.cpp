#include "json_text.h"

#include <cstdio>

#include "platform/utf8_sequence.h"

namespace broker::mux {

namespace {

bool IsAllowedControl(uint8_t c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::optional<std::string_view> PrintableText(std::span<const uint8_t> payload) {
  size_t end = payload.size();
  while (end > 0 && payload[end - 1] == 0) --end;
  if (end == 0) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), end);
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if ((c < 0x20 && !IsAllowedControl(c)) || c == 0x7F) return std::nullopt;
    const size_t length = kelvo::platform::DecodeUtf8At(text, i).length;
    if (length == 0) return std::nullopt;
    i += length;
  }
  return text;
}

}  // namespace broker::mux

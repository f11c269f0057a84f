#include "json_text.h"

#include <cstdio>

namespace broker::mux {

namespace {

// Length of the UTF-8 sequence at text[i] (1 to 4), or 0 when it is not a
// valid, shortest-form sequence of a scalar value.
size_t Utf8SequenceLength(std::span<const uint8_t> text, size_t i) {
  const uint8_t lead = text[i];
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (text[i + k] & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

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
  const std::span<const uint8_t> text = payload.first(end);
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = text[i];
    if ((c < 0x20 && !IsAllowedControl(c)) || c == 0x7F) return std::nullopt;
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return std::nullopt;
    i += length;
  }
  return std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace broker::mux

/*
 * Writes JSON string literals through nlohmann::json and decides whether a payload can be shown as
 * text.
 */
#include "json_text.h"

#include <nlohmann/json.hpp>

#include "common/utf8_sequence.h"

namespace broker::mux {

namespace {

bool IsAllowedControl(uint8_t c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  // No indentation, and non-ASCII characters stay as UTF-8; the replace handler keeps dump from
  // throwing on invalid bytes.
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string_view> PrintableText(std::span<const uint8_t> payload) {
  size_t end = payload.size();
  while (end > 0 && payload[end - 1] == 0) --end;
  if (end == 0) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), end);
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if ((c < 0x20 && !IsAllowedControl(c)) || c == 0x7F) return std::nullopt;
    const size_t length = kelvo::common::DecodeUtf8At(text, i).length;
    // A zero length would also leave the loop standing still.
    if (length == 0) return std::nullopt;
    i += length;
  }
  // The view points into payload, so it is valid only as long as those bytes are.
  return text;
}

}  // namespace broker::mux

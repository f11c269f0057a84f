#include "data_payloads.h"

#include <cstdio>

namespace kelvo::host {

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string KeyPayload(const KeyEvent& event) {
  return std::string("{\"event\":") + (event.down ? "\"down\"" : "\"up\"") + ",\"key\":" + JsonQuote(event.key) +
         ",\"keysym\":" + std::to_string(event.keysym) + ",\"keycode\":" + std::to_string(event.keycode) +
         ",\"origin\":" + (event.synthetic ? "\"synthetic\"" : "\"x11\"") + "}";
}

std::string MarkerPayload(int64_t number, std::string_view label) {
  return "{\"marker\":" + std::to_string(number) + ",\"label\":" + JsonQuote(label) + "}";
}

}  // namespace kelvo::host

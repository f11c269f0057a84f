#include "data_payloads.h"

#include <cstdio>
#include <utility>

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

std::string KeysymName(uint32_t keysym) {
  if (keysym == 0x20) return "space";
  if (keysym > 0x20 && keysym < 0x7F) return std::string(1, static_cast<char>(keysym));
  static const std::pair<uint32_t, const char*> kNames[] = {
      {0xFF08, "BackSpace"}, {0xFF09, "Tab"},       {0xFF0D, "Return"},    {0xFF1B, "Escape"},
      {0xFFFF, "Delete"},    {0xFF50, "Home"},      {0xFF51, "Left"},      {0xFF52, "Up"},
      {0xFF53, "Right"},     {0xFF54, "Down"},      {0xFF55, "Page_Up"},   {0xFF56, "Page_Down"},
      {0xFF57, "End"},       {0xFFE1, "Shift_L"},   {0xFFE2, "Shift_R"},   {0xFFE3, "Control_L"},
      {0xFFE4, "Control_R"}, {0xFFE9, "Alt_L"},     {0xFFEA, "Alt_R"},     {0xFFEB, "Super_L"},
      {0xFFEC, "Super_R"},   {0xFFE5, "Caps_Lock"}, {0xFF63, "Insert"},    {0xFFBE, "F1"},
      {0xFFBF, "F2"},        {0xFFC0, "F3"},        {0xFFC1, "F4"},        {0xFFC2, "F5"},
      {0xFFC3, "F6"},        {0xFFC4, "F7"},        {0xFFC5, "F8"},        {0xFFC6, "F9"},
      {0xFFC7, "F10"},       {0xFFC8, "F11"},       {0xFFC9, "F12"}};
  for (const auto& [value, name] : kNames) {
    if (value == keysym) return name;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04x", keysym);
  return hex;
}

std::string KeyPayload(const KeyEvent& event) {
  return std::string("{\"event\":") + (event.down ? "\"down\"" : "\"up\"") + ",\"key\":" + JsonQuote(event.key) +
         ",\"keysym\":" + std::to_string(event.keysym) + ",\"keycode\":" + std::to_string(event.keycode) +
         ",\"origin\":" + JsonQuote(event.origin) + "}";
}

std::string MarkerPayload(int64_t number, std::string_view label, std::string_view origin) {
  std::string payload = "{\"marker\":" + std::to_string(number);
  if (!label.empty()) payload += ",\"label\":" + JsonQuote(label);
  if (!origin.empty()) payload += ",\"origin\":" + JsonQuote(origin);
  return payload + "}";
}

}  // namespace kelvo::host

#include "data_payloads.h"

#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

namespace kelvo::host {

std::string KeysymName(uint32_t keysym) {
  if (keysym == 0x20) return "space";
  if (keysym > 0x20 && keysym < 0x7F) return std::string(1, static_cast<char>(keysym));
  static const std::pair<uint32_t, const char*> kNames[] = {
      {0xFF08, "BackSpace"}, {0xFF09, "Tab"},       {0xFF0D, "Return"}, {0xFF1B, "Escape"},  {0xFFFF, "Delete"},
      {0xFF50, "Home"},      {0xFF51, "Left"},      {0xFF52, "Up"},     {0xFF53, "Right"},   {0xFF54, "Down"},
      {0xFF55, "Page_Up"},   {0xFF56, "Page_Down"}, {0xFF57, "End"},    {0xFFE1, "Shift_L"}, {0xFFE2, "Shift_R"},
      {0xFFE3, "Control_L"}, {0xFFE4, "Control_R"}, {0xFFE9, "Alt_L"},  {0xFFEA, "Alt_R"},   {0xFFEB, "Super_L"},
      {0xFFEC, "Super_R"},   {0xFFE5, "Caps_Lock"}, {0xFF63, "Insert"}, {0xFFBE, "F1"},      {0xFFBF, "F2"},
      {0xFFC0, "F3"},        {0xFFC1, "F4"},        {0xFFC2, "F5"},     {0xFFC3, "F6"},      {0xFFC4, "F7"},
      {0xFFC5, "F8"},        {0xFFC6, "F9"},        {0xFFC7, "F10"},    {0xFFC8, "F11"},     {0xFFC9, "F12"}};
  for (const auto& [value, name] : kNames) {
    if (value == keysym) return name;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04x", keysym);
  return hex;
}

// Members in the order the payload layout lists them; text that is not
// valid UTF-8 gets U+FFFD, so that every payload parses.
std::string KeyPayload(const KeyEvent& event) {
  const nlohmann::ordered_json payload = {{"event", event.down ? "down" : "up"},
                                          {"key", event.key},
                                          {"keysym", event.keysym},
                                          {"keycode", event.keycode},
                                          {"origin", event.origin}};
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string MarkerPayload(int64_t number, std::string_view label, std::string_view origin) {
  nlohmann::ordered_json payload = {{"marker", number}};
  if (!label.empty()) payload["label"] = label;
  if (!origin.empty()) payload["origin"] = origin;
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kelvo::host

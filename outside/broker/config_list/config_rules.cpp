/*
 * Checks single values by their characters alone, without touching the file system or keeping
 * state.
 */
#include "config_rules.h"

namespace broker {

bool IsPlainFileName(kelvo::common::KStringView name) noexcept {
  if (name.empty() || name.size() > kMaxPluginFileNameLength) return false;
  for (KelvoChar c : name) {
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  if (name == KELVO_TEXT(".")) return false;
  // Two dots are refused anywhere in the name, so "a..b.dll" fails too.
  return name.find(KELVO_TEXT("..")) == kelvo::common::KStringView::npos;
}

std::optional<uint32_t> ParseFourcc(kelvo::common::KStringView text) noexcept {
  if (text.size() != 4) return std::nullopt;
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    // The first character lands in the lowest byte: "AAC " gives 0x20434141.
    code |= c << (8 * i);
  }
  return code;
}

}  // namespace broker

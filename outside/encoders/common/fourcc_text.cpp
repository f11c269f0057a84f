/*
 * Reads the code from its lowest byte up, so 0x34363243 becomes "C264".
 */
#include "fourcc_text.h"

namespace kelvo::encoders {

std::array<char, 5> FourccText(uint32_t fourcc) noexcept {
  // Zero-filled, so the fifth element stays the terminator.
  std::array<char, 5> text{};
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    text[static_cast<size_t>(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

}  // namespace kelvo::encoders

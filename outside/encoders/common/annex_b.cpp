#include "annex_b.h"

namespace kelvo::encoders {
namespace {

// Position of the next 00 00 01 at or after from, or size when none.
size_t FindStartCode(std::span<const uint8_t> s, size_t from) noexcept {
  for (size_t i = from; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) return i;
  }
  return s.size();
}

size_t StartCodeLength(std::span<const uint8_t> unit) noexcept {
  if (unit.size() >= 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 1) return 4;
  if (unit.size() >= 3 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1) return 3;
  return 0;
}

}  // namespace

std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> stream) {
  std::vector<std::span<const uint8_t>> units;
  size_t code = FindStartCode(stream, 0);
  while (code < stream.size()) {
    // A zero byte in front of 00 00 01 belongs to a 4-byte start code.
    const size_t begin = (code > 0 && stream[code - 1] == 0) ? code - 1 : code;
    const size_t next = FindStartCode(stream, code + 3);
    size_t end = next;
    if (next < stream.size() && stream[next - 1] == 0) end = next - 1;
    units.push_back(stream.subspan(begin, end - begin));
    code = next;
  }
  return units;
}

int NalType(std::span<const uint8_t> unit) noexcept {
  const size_t header = StartCodeLength(unit);
  if (header == 0 || unit.size() <= header) return -1;
  return unit[header] & 0x1F;
}

}  // namespace kelvo::encoders

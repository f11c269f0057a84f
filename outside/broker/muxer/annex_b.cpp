/*
 * Cuts an H.264 byte stream into its NAL units and writes units out again behind 4-byte big-endian
 * lengths. Both splitters run the same walk from start code to start code and return views into
 * the caller's buffer, which must stay alive and unchanged while they are used. The writer checks
 * no bounds, so its buffer has to be sized with LengthPrefixedSize for the same list first.
 */
#include "annex_b.h"

#include <cstring>

namespace broker::mux {

namespace {

// Position of the next 00 00 01 at or after from, or size when none. The
// 01 bytes are found with memchr, which is many times faster than a byte
// loop over slice data.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from) noexcept {
  // The search looks for the 01 byte, which lies two past the start of the code. Beginning there
  // also keeps the two look-backs at or after from.
  size_t i = from + 2;
  while (i < size) {
    const void* hit = std::memchr(data + i, 1, size - i);
    if (!hit) return size;
    const auto at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (data[at - 1] == 0 && data[at - 2] == 0) return at - 2;
    i = at + 1;
  }
  return size;
}

bool IsSlice(int type) noexcept { return type >= 1 && type <= kNalIdrSlice; }

std::vector<NalUnit> Split(std::span<const uint8_t> stream, bool untilSlice) {
  std::vector<NalUnit> units;
  const uint8_t* data = stream.data();
  const size_t size = stream.size();
  size_t code = FindStartCode(data, size, 0);
  while (code < size) {
    const size_t begin = code + 3;
    // A start code can be the last thing in the stream, so the type byte is read only when there
    // is one.
    if (untilSlice && begin < size && IsSlice(data[begin] & 0x1F)) {
      units.emplace_back(data + begin, size - begin);
      break;
    }
    const size_t next = FindStartCode(data, size, begin);
    // In a 4-byte start code the match begins at its second zero, leaving the first at the end of
    // this unit. For 65 88 00 00 00 01 the next code is found at 3, and trimming moves end from 3
    // to 2.
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;
    // Two start codes in a row give an empty unit, which is dropped.
    if (end > begin) units.emplace_back(data + begin, end - begin);
    code = next;
  }
  return units;
}

}  // namespace

std::vector<NalUnit> SplitAnnexB(std::span<const uint8_t> stream) { return Split(stream, false); }

std::vector<NalUnit> SplitAnnexBUntilSlice(std::span<const uint8_t> stream) { return Split(stream, true); }

// The type is the low five bits of the first byte: 0x65 gives 5, an IDR slice.
int NalType(NalUnit unit) noexcept { return unit.empty() ? -1 : (unit[0] & 0x1F); }

bool HasIdrSlice(const std::vector<NalUnit>& units) noexcept {
  for (const NalUnit& unit : units) {
    if (NalType(unit) == kNalIdrSlice) return true;
  }
  return false;
}

size_t LengthPrefixedSize(const std::vector<NalUnit>& units) noexcept {
  size_t total = 0;
  for (const NalUnit& unit : units) total += 4 + unit.size();
  return total;
}

void WriteLengthPrefixed(const std::vector<NalUnit>& units, uint8_t* out) noexcept {
  for (const NalUnit& unit : units) {
    // The field holds 32 bits, so a unit must be smaller than 4 GiB. 300 bytes are written as 00
    // 00 01 2C.
    const auto length = static_cast<uint32_t>(unit.size());
    out[0] = static_cast<uint8_t>(length >> 24);
    out[1] = static_cast<uint8_t>(length >> 16);
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    std::memcpy(out + 4, unit.data(), unit.size());
    out += 4 + unit.size();
  }
}

}  // namespace broker::mux

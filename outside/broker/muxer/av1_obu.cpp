#include "av1_obu.h"

namespace broker::mux {

namespace {

constexpr int kLeb128MaxBytes = 8;

// An unsigned LEB128 number at data[at], moving at past it; false when it
// runs off the end or is longer than AV1 allows.
bool ReadLeb128(std::span<const uint8_t> data, size_t& at, uint64_t& value) noexcept {
  value = 0;
  for (int i = 0; i < kLeb128MaxBytes; ++i) {
    if (at >= data.size()) return false;
    const uint8_t byte = data[at++];
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

bool HasAv1SequenceHeader(std::span<const uint8_t> obus) noexcept {
  size_t at = 0;
  while (at < obus.size()) {
    const uint8_t header = obus[at++];
    const int type = (header >> 3) & 0x0F;
    const bool extension = (header & 0x04) != 0;
    const bool hasSize = (header & 0x02) != 0;
    if (!hasSize) return false;
    if (extension) ++at;
    uint64_t size = 0;
    if (!ReadLeb128(obus, at, size)) return false;
    if (type == kAv1ObuSequenceHeader) return true;
    if (size > obus.size() - at) return false;
    at += static_cast<size_t>(size);
  }
  return false;
}

}  // namespace broker::mux

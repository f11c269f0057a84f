// A host cursor payload made from fuzzer bytes as a host would make it:
// 44 bytes of cursor record, then the shape bytes, with the record's
// address field (at 36) pointing at them and its count field (at 32)
// giving their number. Counts outside what any reader accepts (negative,
// or very large) are kept as they are but backed by no bytes: they must
// be refused, not read. Plausible counts are cut to keep runs quick.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"

namespace kelvo::fuzz {

inline constexpr int32_t kCursorRecordBytes = 44;
inline constexpr int32_t kLargestReadableShape = 64 * 1024 * 1024;
inline constexpr int32_t kLargestMadeShape = 64 * 1024;

// The payload bytes; the address field points into this buffer, which a
// move keeps in place.
inline std::vector<uint8_t> MakeCursorPayload(FuzzInput& input) {
  std::vector<uint8_t> payload = input.TakeBytes(kCursorRecordBytes);
  payload.resize(kCursorRecordBytes);
  const uint8_t choice = input.Take<uint8_t>();
  int32_t count = 0;
  std::memcpy(&count, payload.data() + 32, 4);
  const bool readable = count >= 0 && count <= kLargestReadableShape;
  if (readable) count %= kLargestMadeShape + 1;
  std::memcpy(payload.data() + 32, &count, 4);
  // A readable count has its bytes behind the record or a null address
  // (no new shape); any other count points at the end of the record.
  const bool withShape = readable && (choice & 1) != 0;
  if (withShape) {
    const std::vector<uint8_t> shape = input.TakeBytes(static_cast<size_t>(count));
    payload.insert(payload.end(), shape.begin(), shape.end());
    payload.resize(kCursorRecordBytes + static_cast<size_t>(count), 0x5a);
  }
  payload.reserve(payload.size() + 1);
  const uint8_t* shape = (readable && !withShape) ? nullptr : payload.data() + kCursorRecordBytes;
  std::memcpy(payload.data() + 36, &shape, sizeof shape);
  return payload;
}

}  // namespace kelvo::fuzz

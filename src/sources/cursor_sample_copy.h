// The cursor capture stream's private copy of the newest host cursor
// sample, with the last shape and the last event not yet written. Not
// locked itself: the owner guards it with its sample lock.
//
// Cursor payload (at least 44 bytes): 0 cursor state (8 bytes), 8 int32
// event (0 = none), 12 four bytes, 16..28 four int32 shape fields, 32 int32
// shape byte count, 36 unaligned 8-byte address of the shape bytes (null:
// no new shape). The shape bytes lie at that address, not in the payload;
// the copy keeps its own and writes their address, with a length of byte
// count + 44.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kelvo/interfaces.h"
#include "kelvo/records.h"

namespace kelvo::sources {

namespace cursor_payload {
inline constexpr size_t kEvent = 8;
inline constexpr size_t kShapeFields = 16;
inline constexpr size_t kShapeByteCount = 32;
inline constexpr size_t kShapeAddress = 36;
inline constexpr int32_t kHeaderBytes = 44;
inline constexpr int32_t kInitialCapacity = 1048576;
// Larger counts are taken as a host's mistake: a cursor of 4096 x 4096
// pixels in 32 bits needs 64 MiB.
inline constexpr int32_t kMaxShapeBytes = 64 * 1048576;
}  // namespace cursor_payload

class CursorSampleCopy {
 public:
  CursorSampleCopy() = default;
  ~CursorSampleCopy();
  CursorSampleCopy(const CursorSampleCopy&) = delete;
  CursorSampleCopy& operator=(const CursorSampleCopy&) = delete;

  // Takes in one host sample: the copy then holds its state, the newest
  // shape and the newest nonzero event seen since the last write.
  void Take(const SampleRecord& incoming) noexcept;

  // Stamps the copy, hands it to the muxer stream and clears its shape and
  // event, so that each is written once. Nothing before the first sample.
  void WriteTo(IMuxerStream* stream, int64_t timeStamp) noexcept;

  // Frees the copy, the shape buffer and the payload buffer.
  void Free() noexcept;

 private:
  struct ShapeHeader {
    int32_t fields[4];
    int32_t byteCount;
  };

  static constexpr int32_t kShapeRefused = -1;

  bool Prepare(int32_t length) noexcept;
  static bool CarriesShapeAddress(const uint8_t* payload, int32_t length) noexcept;
  // The byte count of the shape the payload carries: 0 for none,
  // kShapeRefused (with a log line) for a negative or unbounded count.
  static int32_t ShapeByteCount(const uint8_t* payload, int32_t length) noexcept;
  // False when memory for the shape runs out.
  bool TakeShape(const uint8_t* payload, int32_t byteCount) noexcept;
  void ClearShapeFields() noexcept;
  void WriteShapeAndEvent() noexcept;

  std::unique_ptr<SampleRecord> latest_;
  std::unique_ptr<uint8_t[]> payload_;
  ShapeHeader shapeHeader_{};
  std::unique_ptr<uint8_t[]> shapeBuffer_;
  size_t shapeCapacity_ = 0;
  int32_t latchedEvent_ = 0;
};

}  // namespace kelvo::sources

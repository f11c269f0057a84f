// ISO base media boxes in memory: a bounds-checked big-endian reader, the
// list of boxes in a byte range, and a writer that fills in each box's size
// when the box is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace broker::mux::mp4 {

using BoxType = uint32_t;

constexpr BoxType MakeBoxType(const char (&name)[5]) {
  return (uint32_t{static_cast<uint8_t>(name[0])} << 24) | (uint32_t{static_cast<uint8_t>(name[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(name[2])} << 8) | uint32_t{static_cast<uint8_t>(name[3])};
}

std::string BoxTypeName(BoxType type);

// Big-endian fields of one box body; a read past the end yields 0 and
// clears ok() for good.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  void Skip(size_t count);
  size_t Offset() const noexcept { return offset_; }
  size_t Left() const noexcept { return size_ - offset_; }
  bool ok() const noexcept { return ok_; }

 private:
  bool Take(size_t count);
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

// One box inside a byte range held by someone else.
struct BoxView {
  BoxType type = 0;
  const uint8_t* start = nullptr;  // the header
  size_t size = 0;                 // header and body
  size_t headerSize = 0;
  const uint8_t* Body() const noexcept { return start + headerSize; }
  size_t BodySize() const noexcept { return size - headerSize; }
};

// The boxes that fill [data, data + size) exactly; false when one is
// truncated or malformed.
bool ParseBoxes(const uint8_t* data, size_t size, std::vector<BoxView>& boxes);
bool ParseChildren(const BoxView& parent, std::vector<BoxView>& children);
const BoxView* FindBox(const std::vector<BoxView>& boxes, BoxType type);

// Builds boxes into one buffer; Open and Close nest.
class BoxWriter {
 public:
  void Open(BoxType type);
  void OpenFull(BoxType type, uint8_t version, uint32_t flags);
  // False when a box outgrew 32-bit sizes.
  bool Close();
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value);
  void U32(uint32_t value);
  void U64(uint64_t value);
  void Bytes(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
  void Box(const BoxView& box) { Bytes(box.start, box.size); }
  size_t Size() const noexcept { return bytes_.size(); }
  bool Balanced() const noexcept { return open_.empty(); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;
};

}  // namespace broker::mux::mp4

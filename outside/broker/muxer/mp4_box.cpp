/*
 * Reads and writes ISO media boxes in memory. ParseBoxes uses a ByteReader for each header and
 * yields views into the caller's bytes, which must outlive them. BoxWriter appends to one buffer
 * and keeps a stack of open boxes, whose sizes are filled in by Close.
 */
#include "mp4_box.h"

#include <limits>

namespace broker::mux::mp4 {

std::string BoxTypeName(BoxType type) {
  std::string name(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
    name[static_cast<size_t>(i)] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  return name;
}

bool ByteReader::Take(size_t count) {
  // Comparing with what is left cannot overflow, as offset_ + count could. Once ok_ is false all
  // later reads fail, so callers may check ok() once after several fields.
  if (!ok_ || count > size_ - offset_) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t ByteReader::U8() {
  if (!Take(1)) return 0;
  return data_[offset_++];
}

uint16_t ByteReader::U16() {
  if (!Take(2)) return 0;
  const uint16_t value = static_cast<uint16_t>((data_[offset_] << 8) | data_[offset_ + 1]);
  offset_ += 2;
  return value;
}

uint32_t ByteReader::U32() {
  if (!Take(4)) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | data_[offset_++];
  return value;
}

uint64_t ByteReader::U64() {
  if (!Take(8)) return 0;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | data_[offset_++];
  return value;
}

void ByteReader::Skip(size_t count) {
  if (Take(count)) offset_ += count;
}

bool ParseBoxes(const uint8_t* data, size_t size, std::vector<BoxView>& boxes) {
  boxes.clear();
  size_t offset = 0;
  while (offset < size) {
    ByteReader header(data + offset, size - offset);
    uint64_t boxSize = header.U32();
    const BoxType type = header.U32();
    // A 32-bit size of 1 means the real size follows the type in 64 bits, making the header 16
    // bytes instead of 8.
    if (boxSize == 1) boxSize = header.U64();
    if (boxSize == 0) boxSize = size - offset;  // to the end of the range
    // A size below its own header is refused; this also guarantees that every round moves forward.
    // On false, boxes still holds those read before.
    if (!header.ok() || boxSize < header.Offset() || boxSize > size - offset) return false;
    boxes.push_back(BoxView{type, data + offset, static_cast<size_t>(boxSize), header.Offset()});
    offset += static_cast<size_t>(boxSize);
  }
  return true;
}

bool ParseChildren(const BoxView& parent, std::vector<BoxView>& children) {
  return ParseBoxes(parent.Body(), parent.BodySize(), children);
}

const BoxView* FindBox(const std::vector<BoxView>& boxes, BoxType type) {
  for (const BoxView& box : boxes) {
    if (box.type == type) return &box;
  }
  return nullptr;
}

void BoxWriter::Open(BoxType type) {
  // An offset, not a pointer, since the buffer may move as it grows.
  open_.push_back(bytes_.size());
  U32(0);
  U32(type);
}

void BoxWriter::OpenFull(BoxType type, uint8_t version, uint32_t flags) {
  Open(type);
  U32((uint32_t{version} << 24) | (flags & 0xFFFFFF));
}

bool BoxWriter::Close() {
  if (open_.empty()) return false;
  const size_t start = open_.back();
  open_.pop_back();
  const size_t size = bytes_.size() - start;
  if (size > std::numeric_limits<uint32_t>::max()) return false;
  // A box opened at offset 100 and closed at 124 gets size 24, stored as 00 00 00 18 over the
  // placeholder.
  for (int i = 0; i < 4; ++i) bytes_[start + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  return true;
}

void BoxWriter::U16(uint16_t value) {
  U8(static_cast<uint8_t>(value >> 8));
  U8(static_cast<uint8_t>(value));
}

void BoxWriter::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value >> 16));
  U16(static_cast<uint16_t>(value));
}

void BoxWriter::U64(uint64_t value) {
  U32(static_cast<uint32_t>(value >> 32));
  U32(static_cast<uint32_t>(value));
}

}  // namespace broker::mux::mp4

// The fuzzer's bytes read front to back as the fields of a made-up input;
// past the end every field reads as zero, so that every input is usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kelvo::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : bytes_(data, size) {}

  template <typename T>
  T Take() {
    T value{};
    const size_t count = std::min(sizeof(T), bytes_.size());
    std::memcpy(&value, bytes_.data(), count);
    bytes_ = bytes_.subspan(count);
    return value;
  }

  // Up to count bytes, fewer at the end.
  std::vector<uint8_t> TakeBytes(size_t count) {
    const size_t taken = std::min(count, bytes_.size());
    std::vector<uint8_t> out(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes_ = bytes_.subspan(taken);
    return out;
  }

  std::span<const uint8_t> Rest() const { return bytes_; }
  bool Empty() const { return bytes_.empty(); }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace kelvo::fuzz

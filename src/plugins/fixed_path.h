// A zero-filled text buffer of a fixed number of code units (terminator
// included), as the lookup's working buffers are. An append that would not
// fit is refused whole, so a path is never cut short or written past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kelvo::plugins {

template <typename Char, size_t Capacity>
class FixedPath {
  static_assert(Capacity > 0);

 public:
  using View = std::basic_string_view<Char>;

  // The most code units the buffer holds before its terminator.
  static constexpr size_t kMaxLength = Capacity - 1;

  // Where an outside query writes its text; call Adopt afterwards.
  Char* data() noexcept { return text_; }
  // Takes what was written into data() up to the first terminator; the last
  // unit is forced to a terminator, so an unterminated write is cut there.
  void Adopt() noexcept {
    text_[kMaxLength] = 0;
    length_ = static_cast<size_t>(std::find(text_, text_ + kMaxLength, Char{0}) - text_);
  }

  // False, with the text unchanged, when the addition does not fit.
  bool Append(View addition) noexcept {
    if (addition.size() > kMaxLength - length_) return false;
    std::copy(addition.begin(), addition.end(), text_ + length_);
    length_ += addition.size();
    text_[length_] = 0;
    return true;
  }

  const Char* c_str() const noexcept { return text_; }
  View view() const noexcept { return View(text_, length_); }
  size_t size() const noexcept { return length_; }

 private:
  Char text_[Capacity]{};
  size_t length_ = 0;
};

}  // namespace kelvo::plugins

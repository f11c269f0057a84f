// A FOURCC as four narrow characters for log lines ("C264", "AAC ").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvo::encoders {

// Non-printable bytes show as '?'; the array ends with a terminator.
std::array<char, 5> FourccText(uint32_t fourcc) noexcept;

}  // namespace kelvo::encoders

// Reads the frame number that the test pattern draws in its top-left panel
// back from a decoded grey picture; the digit shapes come from the pattern
// itself, so the reader follows it.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvo::e2e {

struct GreyPicture {
  int width = 0;
  int height = 0;
  int stride = 0;
  const uint8_t* pixels = nullptr;
};

// Empty when a digit cell matches no digit well (a grey or broken picture).
std::optional<int64_t> ReadPatternCounter(const GreyPicture& picture);

}  // namespace kelvo::e2e

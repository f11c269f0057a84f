// Synthetic screen content in the engine's YV12 frame record: a desktop,
// a window with a title bar and lines of glyph-like text that scroll by a
// few rows per frame, so that every frame differs from its neighbours.
#pragma once

#include <cstdint>
#include <vector>

#include "kelvo/records.h"

namespace kelvo::test {

class ScreenPicture {
 public:
  // stridePadding bytes are added to every row, as aligned frames have.
  ScreenPicture(int32_t width, int32_t height, int32_t stridePadding = 0);

  // Draws frame number index and returns the record pointing at it; the
  // record's times are not set and its duration is 0.
  FrameRecord& Draw(int index);
  FrameRecord& record() { return record_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Plane p (0 Y, 1 U, 2 V) of the last frame drawn, row by row without padding.
  std::vector<uint8_t> Plane(int p) const;

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> y_, u_, v_;
  FrameRecord record_{};
};

}  // namespace kelvo::test

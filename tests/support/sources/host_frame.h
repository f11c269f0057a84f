// Frame records as a host delivers them, made from a test picture: bitmap
// frames (kind 0, rows without padding, optionally stored bottom-up) and
// planar frames (kind 1, rows padded so that strides matter).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host_picture.h"
#include "kelvo/records.h"

namespace kelvo::test {

struct HostFrame {
  FrameRecord record{};
  std::vector<uint8_t> storage;
};

enum class FrameForm { kBitmap, kPlanar };

struct HostFrameOptions {
  bool bottomUp = false;        // bitmap rows from the bottom row up
  bool negativeHeight = false;  // bitmap header height stored negative
  int32_t rowPadding = 7;       // planar frames: bytes after each row
  bool noImageSize = false;     // bitmap header image size 0, as Windows allows for uncompressed bitmaps
};

// RGB formats travel as bitmaps, YUV formats as planar frames.
FrameForm NaturalForm(int32_t pixelFormat);

std::shared_ptr<HostFrame> MakeHostFrame(const HostPicture& picture, FrameForm form,
                                         const HostFrameOptions& options = {});
inline std::shared_ptr<HostFrame> MakeHostFrame(const HostPicture& picture) {
  return MakeHostFrame(picture, NaturalForm(picture.pixelFormat));
}

}  // namespace kelvo::test

// One picture in one of the host pixel formats, in memory the host owns,
// and its description as the frame record a capture stream hands out.
#pragma once

#include <cstdint>
#include <vector>

#include "bt601.h"
#include "kelvo/records.h"
#include "pixel_format.h"

namespace kelvo::host {

struct Rect {
  int x, y, width, height;
};

// A video frame record (media type 2) for a top-down bitmap of sizeImage
// bytes at pixels; time fields -1.
void DescribeBitmap(SampleRecord* record, int width, int height, int bitCount, uint32_t compression, uint32_t sizeImage,
                    uint8_t* pixels);

class FrameImage {
 public:
  // Width and height must be even: 4:2:0 and 4:2:2 layouts keep whole chroma blocks.
  FrameImage(const PixelFormat& format, int width, int height);

  const PixelFormat& Format() const { return format_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Converts a whole top-down BGRA picture of this size.
  void FromBgra(const uint8_t* bgra, int strideBytes);
  // Fills a rectangle whose corners lie on even coordinates with one colour.
  void FillRect(const Rect& rect, Rgb color);
  // Same format and size.
  void CopyPixelsFrom(const FrameImage& other);

  // Plane i (0 to 2; packed layouts use plane 0 only) and its row length in bytes.
  uint8_t* Plane(int i) { return planes_[i]; }
  const uint8_t* Plane(int i) const { return planes_[i]; }
  int Stride(int i) const { return strides_[i]; }
  int PlaneCount() const;

  // A video frame record (media type 2) pointing at this image; time fields -1.
  void Describe(SampleRecord* record) const;

 private:
  void WriteBlock(int x, int y, const Rgb* block);
  void PutPacked(int x, int y, Rgb color);

  PixelFormat format_;
  int width_;
  int height_;
  std::vector<uint8_t> storage_;
  uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
  int strides_[3] = {0, 0, 0};
};

}  // namespace kelvo::host

#include "frame_image.h"

#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::host {

namespace {

uint8_t Average(int a, int b) { return static_cast<uint8_t>((a + b + 1) / 2); }
uint8_t Average(int a, int b, int c, int d) { return static_cast<uint8_t>((a + b + c + d + 2) / 4); }

}  // namespace

FrameImage::FrameImage(const PixelFormat& format, int width, int height)
    : format_(format), width_(width), height_(height) {
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  const size_t chromaBytes = lumaBytes / 4;
  switch (format.layout) {
    case PixelLayout::kYuv420Planar:
      storage_.resize(lumaBytes + 2 * chromaBytes);
      planes_[0] = storage_.data();
      planes_[1] = planes_[0] + lumaBytes;
      planes_[2] = planes_[1] + chromaBytes;
      strides_[0] = width;
      strides_[1] = strides_[2] = width / 2;
      break;
    case PixelLayout::kNv12:
      storage_.resize(lumaBytes + 2 * chromaBytes);
      planes_[0] = storage_.data();
      planes_[1] = planes_[0] + lumaBytes;
      strides_[0] = strides_[1] = width;
      break;
    default:
      strides_[0] = width * format.bitsPerPixel / 8;
      storage_.resize(static_cast<size_t>(strides_[0]) * height);
      planes_[0] = storage_.data();
      break;
  }
}

int FrameImage::PlaneCount() const {
  switch (format_.layout) {
    case PixelLayout::kYuv420Planar:
      return 3;
    case PixelLayout::kNv12:
      return 2;
    default:
      return 1;
  }
}

void FrameImage::PutPacked(int x, int y, Rgb c) {
  uint8_t* p = planes_[0] + static_cast<size_t>(y) * strides_[0] + static_cast<size_t>(x) * format_.bitsPerPixel / 8;
  switch (format_.layout) {
    case PixelLayout::kBgr24:
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
      break;
    case PixelLayout::kArgb32:
      p[0] = 255, p[1] = c.r, p[2] = c.g, p[3] = c.b;
      break;
    case PixelLayout::kBgra32:
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
      break;
    case PixelLayout::kRgba32:
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
      break;
    default:
      break;
  }
}

// Writes the 2x2 pixels at even x and y, given row by row. Chroma is the
// mean of the chroma it covers: all four pixels in 4:2:0, each row's pair
// in 4:2:2.
void FrameImage::WriteBlock(int x, int y, const Rgb* px) {
  switch (format_.layout) {
    case PixelLayout::kYuv420Planar:
    case PixelLayout::kNv12: {
      const Yuv a = RgbToYuv(px[0]), b = RgbToYuv(px[1]), c = RgbToYuv(px[2]), d = RgbToYuv(px[3]);
      uint8_t* luma = planes_[0] + static_cast<size_t>(y) * strides_[0] + x;
      luma[0] = a.y, luma[1] = b.y;
      luma[strides_[0]] = c.y, luma[strides_[0] + 1] = d.y;
      const uint8_t u = Average(a.u, b.u, c.u, d.u), v = Average(a.v, b.v, c.v, d.v);
      if (format_.layout == PixelLayout::kNv12) {
        uint8_t* uv = planes_[1] + static_cast<size_t>(y / 2) * strides_[1] + x;
        uv[0] = u, uv[1] = v;
      } else {
        planes_[1][static_cast<size_t>(y / 2) * strides_[1] + x / 2] = u;
        planes_[2][static_cast<size_t>(y / 2) * strides_[2] + x / 2] = v;
      }
      break;
    }
    case PixelLayout::kYuyv:
    case PixelLayout::kUyvy:
      for (int row = 0; row < 2; ++row, px += 2) {
        const Yuv a = RgbToYuv(px[0]), b = RgbToYuv(px[1]);
        uint8_t* p = planes_[0] + static_cast<size_t>(y + row) * strides_[0] + static_cast<size_t>(x) * 2;
        const uint8_t u = Average(a.u, b.u), v = Average(a.v, b.v);
        if (format_.layout == PixelLayout::kYuyv) {
          p[0] = a.y, p[1] = u, p[2] = b.y, p[3] = v;
        } else {
          p[0] = u, p[1] = a.y, p[2] = v, p[3] = b.y;
        }
      }
      break;
    default:
      for (int i = 0; i < 4; ++i) PutPacked(x + i % 2, y + i / 2, px[i]);
      break;
  }
}

void FrameImage::FromBgra(const uint8_t* bgra, int strideBytes) {
  for (int y = 0; y < height_; y += 2) {
    for (int x = 0; x < width_; x += 2) {
      Rgb block[4];
      for (int i = 0; i < 4; ++i) {
        const uint8_t* p = bgra + static_cast<size_t>(y + i / 2) * strideBytes + static_cast<size_t>(x + i % 2) * 4;
        block[i] = {p[2], p[1], p[0]};
      }
      WriteBlock(x, y, block);
    }
  }
}

void FrameImage::FillRect(const Rect& rect, Rgb color) {
  const Rgb block[4] = {color, color, color, color};
  const int right = rect.x + rect.width;
  const int bottom = rect.y + rect.height;
  for (int y = rect.y; y < bottom; y += 2) {
    for (int x = rect.x; x < right; x += 2) WriteBlock(x, y, block);
  }
}

void FrameImage::CopyPixelsFrom(const FrameImage& other) {
  std::memcpy(storage_.data(), other.storage_.data(), storage_.size());
}

void DescribeBitmap(SampleRecord* record, int width, int height, int bitCount, uint32_t compression, uint32_t sizeImage,
                    uint8_t* pixels) {
  std::memset(record, 0, sizeof *record);
  record->mediaType = kMediaTypeVideo;
  record->presentationTime = kTimeNotSet;
  record->decodeTime = kTimeNotSet;
  record->formatKind = kFormatKindBitmap;
  BitmapInfoHeader& header = record->bitmap.header;
  header.size = sizeof(BitmapInfoHeader);
  header.width = width;
  header.height = height;  // rows top-down; the stream does not report itself bottom-up
  header.planes = 1;
  header.bitCount = static_cast<uint16_t>(bitCount);
  header.compression = compression;
  header.sizeImage = sizeImage;
  record->bitmap.pixels = pixels;
}

void FrameImage::Describe(SampleRecord* record) const {
  if (!format_.planarRecord) {
    const bool packed422 = format_.layout == PixelLayout::kYuyv || format_.layout == PixelLayout::kUyvy;
    DescribeBitmap(record, width_, height_, format_.bitsPerPixel, packed422 ? format_.fourcc : 0,
                   static_cast<uint32_t>(storage_.size()), planes_[0]);
    return;
  }
  std::memset(record, 0, sizeof *record);
  record->mediaType = kMediaTypeVideo;
  record->presentationTime = kTimeNotSet;
  record->decodeTime = kTimeNotSet;
  record->formatKind = kFormatKindPlanar;
  record->planar.layoutCode = 2;
  for (int i = 0; i < 3; ++i) {
    record->planar.planes[i] = planes_[i];
    record->planar.strides[i] = strides_[i];
  }
  record->planar.width = width_;
  record->planar.height = height_;
}

}  // namespace kelvo::host

// Qv_Image on POSIX: a thin layer over libyuv.
#include "qv_image.h"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include "resize_arguments.h"

namespace {

// Pictures of at least two of these are converted in bands of rows on a few
// threads: a 4K frame takes one core about 3 ms, too much of a 60 fps
// interval on a busy machine, while a 1080p one is not worth a thread.
constexpr int64_t kPixelsPerBand = 1920 * 1080;
constexpr int64_t kMostBands = 4;

int BandCount(int32_t width, int32_t height) noexcept {
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(
      std::clamp(int64_t{width} * height / kPixelsPerBand, int64_t{1}, std::min(kMostBands, cores)));
}

// The planes of one YV12 block, and the conversion of its rows [first, first + count).
struct Yv12Block {
  const uint8_t* bgra;
  int32_t width;
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int32_t chromaWidth;

  void ConvertRows(int32_t first, int32_t count) const noexcept {
    // first is even, so each band holds whole pairs of rows for the chroma.
    const std::ptrdiff_t chromaRow = first / 2;
    // libyuv's ARGB is the bytes B G R A; I420 with the two chroma planes swapped is YV12.
    libyuv::ARGBToI420(bgra + static_cast<std::ptrdiff_t>(first) * 4 * width, 4 * width,
                       y + static_cast<std::ptrdiff_t>(first) * width, width, u + chromaRow * chromaWidth, chromaWidth,
                       v + chromaRow * chromaWidth, chromaWidth, width, count);
  }
};

}  // namespace

extern "C" int32_t QvImage_BgraToYv12(const uint8_t* bgra, uint8_t* block, int32_t width, int32_t height) {
  if (!bgra || !block || width <= 0 || height <= 0) return -1;
  const int32_t chromaWidth = (width + 1) / 2;
  uint8_t* planeY = block;
  uint8_t* planeV = planeY + static_cast<std::ptrdiff_t>(width) * height;
  uint8_t* planeU = planeV + static_cast<std::ptrdiff_t>(chromaWidth) * ((height + 1) / 2);
  const Yv12Block picture{bgra, width, planeY, planeU, planeV, chromaWidth};
  const int bands = BandCount(width, height);
  // Bands of an even number of rows; the last takes what is left.
  const int32_t bandRows = (height / bands + 1) & ~1;
  std::vector<std::thread> helpers;
  int32_t first = bandRows;  // the calling thread converts the first band
  for (; first < height; first += bandRows) {
    const int32_t count = std::min(bandRows, height - first);
    try {
      helpers.emplace_back([&picture, first, count] { picture.ConvertRows(first, count); });
    } catch (...) {
      picture.ConvertRows(first, count);  // no thread to be had: this one does it
    }
  }
  picture.ConvertRows(0, std::min(bandRows, height));
  for (std::thread& helper : helpers) helper.join();
  return 0;
}

extern "C" int32_t QvImage_ResizePlane(const uint8_t* src, QvImageSize srcSize, int32_t srcStride,
                                       const QvImageRect* region, uint8_t* dst, int32_t dstStride, QvImageSize dstSize,
                                       double xFactor, double yFactor, int32_t interpolation) {
  const QvImageSize covered =
      qvimage::CoveredSize(src, srcSize, srcStride, region, dst, dstStride, dstSize, xFactor, yFactor, interpolation);
  if (covered.width == 0) return -1;
  const uint8_t* origin = src + static_cast<std::ptrdiff_t>(region->y) * srcStride + region->x;
  libyuv::ScalePlane(origin, srcStride, region->width, region->height, dst, dstStride, covered.width, covered.height,
                     libyuv::kFilterBilinear);
  return 0;
}

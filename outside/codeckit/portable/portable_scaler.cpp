/*
 * Converts whole pictures between pixel formats and sizes by way of three float planes. The
 * constructor sizes the buffers and works out the taps once; each accepted Scale call then runs
 * Unpack into in_, Resample through between_ into out_, and Pack into the caller's planes. Samples
 * stay in float on the byte scale until ToByte rounds them in Pack. Scale overwrites these member
 * buffers, so one object can serve only one call at a time.
 */
#include "portable_scaler.h"

#include <new>

#include "color_matrix.h"
#include "scaler_arguments.h"

namespace codeckit::portable {

namespace {

// Resolution of the chroma planes of a picture of this layout: RGB keeps
// its chroma at full resolution (4:4:4).
int32_t ChromaSize(int32_t size, int32_t shift) { return (size + (1 << shift) - 1) >> shift; }

// The product is taken as ptrdiff_t because it can outgrow int32_t: with rows of 131072 bytes
// (32768 pixels of 4 bytes), row 32767 starts more than 4 billion bytes in. A negative stride
// steps backwards through memory.
const uint8_t* RowOf(const uint8_t* plane, int32_t stride, int32_t y) {
  return plane + static_cast<std::ptrdiff_t>(stride) * y;
}
uint8_t* RowOf(uint8_t* plane, int32_t stride, int32_t y) { return plane + static_cast<std::ptrdiff_t>(stride) * y; }

}  // namespace

std::unique_ptr<PortableScaler> PortableScaler::Create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat,
                                                       int32_t dstWidth, int32_t dstHeight,
                                                       int32_t dstFormat) noexcept {
  const PixelLayout* src = FindLayout(srcFormat);
  const PixelLayout* dst = FindLayout(dstFormat);
  if (!src || !dst) return nullptr;
  // The constructor relies on positive sizes: the tap ratio divides by the destination size, and
  // the planes are allocated from these values.
  for (const int32_t size : {srcWidth, srcHeight, dstWidth, dstHeight}) {
    if (!codeckit::ValidSize(size)) return nullptr;
  }
  // The planes and taps live in vectors, so a failed allocation throws from the constructor. It
  // has to be caught here, since Create is noexcept and reports failure as null.
  try {
    return std::unique_ptr<PortableScaler>(new PortableScaler(*src, srcWidth, srcHeight, *dst, dstWidth, dstHeight));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PortableScaler::PortableScaler(const PixelLayout& src, int32_t srcWidth, int32_t srcHeight, const PixelLayout& dst,
                               int32_t dstWidth, int32_t dstHeight)
    : srcLayout_(src),
      dstLayout_(dst),
      srcWidth_(srcWidth),
      srcHeight_(srcHeight),
      dstWidth_(dstWidth),
      dstHeight_(dstHeight) {
  // Plane 0 is luma at full size; planes 1 and 2 are chroma, reduced by the layout's shifts and
  // rounded up. A 5 x 5 picture with both shifts at 1 gets chroma planes of 3 x 3, as (5 + 1) >> 1
  // is 3.
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t shiftInX = p == 0 ? 0 : src.chromaShiftX;
    const int32_t shiftInY = p == 0 ? 0 : src.chromaShiftY;
    const int32_t shiftOutX = p == 0 ? 0 : dst.chromaShiftX;
    const int32_t shiftOutY = p == 0 ? 0 : dst.chromaShiftY;
    const int32_t inWidth = ChromaSize(srcWidth, shiftInX);
    const int32_t inHeight = ChromaSize(srcHeight, shiftInY);
    const int32_t outWidth = ChromaSize(dstWidth, shiftOutX);
    const int32_t outHeight = ChromaSize(dstHeight, shiftOutY);
    in_[p].Allocate(inWidth, inHeight);
    // The horizontal pass runs first, so this scratch plane already has the output width but still
    // the input height.
    between_[p].Allocate(outWidth, inHeight);
    out_[p].Allocate(outWidth, outHeight);
    // The ratio comes from the plane sizes, not the picture sizes. Going from 4:2:0 to RGB at an
    // unchanged size therefore still enlarges the chroma here, while luma is passed through with a
    // weight of 1.
    horizontal_[p] = MakeBilinearTaps(inWidth, outWidth);
    vertical_[p] = MakeBilinearTaps(inHeight, outHeight);
  }
}

int32_t PortableScaler::Scale(const uint8_t* const srcPlanes[], const int32_t srcStrides[], int32_t sliceY,
                              int32_t sliceHeight, uint8_t* const dstPlanes[], const int32_t dstStrides[]) noexcept {
  if (!srcPlanes || !srcStrides || !dstPlanes || !dstStrides) return -1;
  // Unpack reads srcHeight_ rows starting at row 0, so a partial slice would make it read rows the
  // caller did not pass.
  if (sliceY != 0 || sliceHeight != srcHeight_) return -1;
  if (!codeckit::HasPlanes(srcLayout_.code, srcPlanes) || !codeckit::HasPlanes(dstLayout_.code, dstPlanes)) return -1;
  Unpack(srcPlanes, srcStrides);
  for (int32_t p = 0; p < 3; ++p) Resample(in_[p], horizontal_[p], vertical_[p], between_[p], out_[p]);
  Pack(dstPlanes, dstStrides);
  return dstHeight_;
}

// Fills in_ from the source bytes. Each of the three memory arrangements (packed RGB, packed
// 4:2:2, separate planes) ends in the same three planes, so the resampling needs no knowledge of
// the format.
void PortableScaler::Unpack(const uint8_t* const planes[], const int32_t strides[]) noexcept {
  const PixelLayout& l = srcLayout_;
  // This branch writes srcWidth_ chroma samples in each of srcHeight_ rows, so it depends on RGB
  // layouts having chroma shifts of 0. A fourth byte in the pixel is not read.
  if (l.family == Family::kRgb) {
    for (int32_t y = 0; y < srcHeight_; ++y) {
      const uint8_t* row = RowOf(planes[0], strides[0], y);
      float* outY = in_[0].Row(y);
      float* outU = in_[1].Row(y);
      float* outV = in_[2].Row(y);
      for (int32_t x = 0; x < srcWidth_; ++x) {
        const uint8_t* pixel = row + static_cast<std::ptrdiff_t>(x) * l.bytesPerPixel;
        const Yuv yuv = RgbToYuv(pixel[l.red], pixel[l.green], pixel[l.blue]);
        outY[x] = yuv.y;
        outU[x] = yuv.u;
        outV[x] = yuv.v;
      }
    }
    return;
  }
  if (l.planeCount == 1) {  // packed 4:2:2
    for (int32_t y = 0; y < srcHeight_; ++y) {
      const uint8_t* row = RowOf(planes[0], strides[0], y);
      float* outY = in_[0].Row(y);
      float* outU = in_[1].Row(y);
      float* outV = in_[2].Row(y);
      // One group of four bytes gives two luma samples and one chroma pair, so the loop counts
      // chroma samples, not pixels.
      for (int32_t x = 0; x < in_[1].width; ++x) {
        const uint8_t* group = row + 4 * static_cast<std::ptrdiff_t>(x);
        outY[2 * x] = group[l.luma0];
        // With an odd width the last group has one real pixel. At width 5 there are three groups,
        // and the third would store its second luma at index 5, beyond the row.
        if (2 * x + 1 < srcWidth_) outY[2 * x + 1] = group[l.luma1];
        outU[x] = group[l.chromaU];
        outV[x] = group[l.chromaV];
      }
    }
    return;
  }
  for (int32_t y = 0; y < srcHeight_; ++y) {
    const uint8_t* row = RowOf(planes[0], strides[0], y);
    float* out = in_[0].Row(y);
    for (int32_t x = 0; x < srcWidth_; ++x) out[x] = row[x];
  }
  // Chroma has its own row count: 3 rows for a 4:2:0 picture 5 rows high.
  for (int32_t y = 0; y < in_[1].height; ++y) {
    float* outU = in_[1].Row(y);
    float* outV = in_[2].Row(y);
    if (l.planeCount == 2) {  // interleaved U, V
      const uint8_t* row = RowOf(planes[1], strides[1], y);
      for (int32_t x = 0; x < in_[1].width; ++x) {
        outU[x] = row[2 * x];
        outV[x] = row[2 * x + 1];
      }
    } else {
      const uint8_t* rowU = RowOf(planes[1], strides[1], y);
      const uint8_t* rowV = RowOf(planes[2], strides[2], y);
      for (int32_t x = 0; x < in_[1].width; ++x) {
        outU[x] = rowU[x];
        outV[x] = rowV[x];
      }
    }
  }
}

// The reverse of Unpack: reads the resampled planes in out_ and writes the destination's
// arrangement. ToByte also clamps, which matters because the colour conversion can leave the byte
// range.
void PortableScaler::Pack(uint8_t* const planes[], const int32_t strides[]) noexcept {
  const PixelLayout& l = dstLayout_;
  if (l.family == Family::kRgb) {
    for (int32_t y = 0; y < dstHeight_; ++y) {
      uint8_t* row = RowOf(planes[0], strides[0], y);
      const float* inY = out_[0].Row(y);
      const float* inU = out_[1].Row(y);
      const float* inV = out_[2].Row(y);
      for (int32_t x = 0; x < dstWidth_; ++x) {
        // In a four-byte pixel the offsets add up to 0 + 1 + 2 + 3 = 6, so subtracting those of R,
        // G and B leaves the alpha offset: with 2, 1 and 0 it is 3.
        uint8_t* pixel = row + static_cast<std::ptrdiff_t>(x) * l.bytesPerPixel;
        const Rgb rgb = YuvToRgb(inY[x], inU[x], inV[x]);
        pixel[l.red] = ToByte(rgb.r);
        pixel[l.green] = ToByte(rgb.g);
        pixel[l.blue] = ToByte(rgb.b);
        // The byte that is none of R, G, B is alpha: opaque.
        if (l.bytesPerPixel == 4) pixel[6 - l.red - l.green - l.blue] = 255;
      }
    }
    return;
  }
  if (l.planeCount == 1) {  // packed 4:2:2
    for (int32_t y = 0; y < dstHeight_; ++y) {
      uint8_t* row = RowOf(planes[0], strides[0], y);
      const float* inY = out_[0].Row(y);
      const float* inU = out_[1].Row(y);
      const float* inV = out_[2].Row(y);
      for (int32_t x = 0; x < out_[1].width; ++x) {
        uint8_t* group = row + 4 * static_cast<std::ptrdiff_t>(x);
        group[l.luma0] = ToByte(inY[2 * x]);
        // An odd width has no second pixel for the last group, so its luma is repeated to fill all
        // four bytes. At width 5 the third group takes index 4 twice, and the destination row must
        // hold 12 bytes.
        group[l.luma1] = ToByte(inY[2 * x + 1 < dstWidth_ ? 2 * x + 1 : 2 * x]);
        group[l.chromaU] = ToByte(inU[x]);
        group[l.chromaV] = ToByte(inV[x]);
      }
    }
    return;
  }
  for (int32_t y = 0; y < dstHeight_; ++y) {
    uint8_t* row = RowOf(planes[0], strides[0], y);
    const float* in = out_[0].Row(y);
    for (int32_t x = 0; x < dstWidth_; ++x) row[x] = ToByte(in[x]);
  }
  for (int32_t y = 0; y < out_[1].height; ++y) {
    const float* inU = out_[1].Row(y);
    const float* inV = out_[2].Row(y);
    if (l.planeCount == 2) {
      uint8_t* row = RowOf(planes[1], strides[1], y);
      for (int32_t x = 0; x < out_[1].width; ++x) {
        row[2 * x] = ToByte(inU[x]);
        row[2 * x + 1] = ToByte(inV[x]);
      }
    } else {
      uint8_t* rowU = RowOf(planes[1], strides[1], y);
      uint8_t* rowV = RowOf(planes[2], strides[2], y);
      for (int32_t x = 0; x < out_[1].width; ++x) {
        rowU[x] = ToByte(inU[x]);
        rowV[x] = ToByte(inV[x]);
      }
    }
  }
}

}  // namespace codeckit::portable

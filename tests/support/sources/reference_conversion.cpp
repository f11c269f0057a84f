// libswscale converts, on every platform.
#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "libav_pixel_format.h"
#include "reference_conversion.h"

namespace kelvo::test {

namespace {

Yuv420 Swscale(const HostPicture& input, int32_t width, int32_t height) {
  Yuv420 out;
  out.width = width;
  out.height = height;
  // Chroma sizes round up so that odd pictures keep their last column and row: 5x3 luma needs 3x2
  // chroma samples.
  const auto cw = static_cast<size_t>((width + 1) / 2);
  const auto ch = static_cast<size_t>((height + 1) / 2);
  out.y.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  out.u.resize(cw * ch);
  out.v.resize(cw * ch);
  // The deleter frees the context on every return path.
  std::unique_ptr<SwsContext, void (*)(SwsContext*)> context(
      sws_getContext(input.width, input.height, codeckit::AvFormatOf(input.pixelFormat), width, height,
                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr),
      &sws_freeContext);
  // ADD_FAILURE marks the test failed but lets the function go on, so the caller still gets planes
  // of the full size, filled with zeros.
  if (!context) {
    ADD_FAILURE() << "libswscale refuses format " << input.pixelFormat;
    return out;
  }
  // Entries beyond the planes the input has stay null with stride 0.
  const uint8_t* src[4] = {};
  int srcStrides[4] = {};
  for (size_t p = 0; p < input.planes.size(); ++p) {
    src[p] = input.planes[p].data();
    srcStrides[p] = input.PlaneStride(p);
  }
  uint8_t* dst[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
  const int dstStrides[4] = {width, static_cast<int>(cw), static_cast<int>(cw), 0};
  // Starting at row 0 with the full input height converts the whole picture as one slice.
  sws_scale(context.get(), src, srcStrides, 0, input.height, dst, dstStrides);
  return out;
}

}  // namespace

Yuv420 ReferenceConversion(const HostPicture& input, int32_t width, int32_t height) {
  return Swscale(input, width, height);
}

}  // namespace kelvo::test

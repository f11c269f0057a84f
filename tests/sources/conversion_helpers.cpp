/*
 * Runs a test picture once through a ck_scaler handle and repacks three-plane results as Yuv420.
 * ScaleWithCodecKit reports a refusal as a picture without planes, which AsYuv420 turns into a
 * default Yuv420, so the two can be nested without a check between them.
 */
#include "conversion_helpers.h"

#include "codeckit.h"

namespace kelvo::test {

namespace {

HostPicture Blank(int32_t pixelFormat, int32_t width, int32_t height) {
  // A pattern only provides the plane sizes; every byte is overwritten.
  HostPicture picture = MakePattern(pixelFormat, width, height);
  for (auto& plane : picture.planes) plane.assign(plane.size(), 0x5A);
  return picture;
}

}  // namespace

HostPicture ScaleWithCodecKit(const HostPicture& input, int32_t pixelFormat, int32_t width, int32_t height) {
  void* scaler = ck_scaler_create(input.width, input.height, input.pixelFormat, width, height, pixelFormat,
                                  kCkScalerBilinear, nullptr, nullptr, nullptr);
  if (!scaler) return {};
  HostPicture output = Blank(pixelFormat, width, height);
  // The scaler takes four plane slots; those the picture does not fill stay null with stride 0.
  const uint8_t* src[4] = {};
  int32_t srcStrides[4] = {};
  for (size_t p = 0; p < input.planes.size(); ++p) {
    src[p] = input.planes[p].data();
    srcStrides[p] = input.PlaneStride(p);
  }
  uint8_t* dst[4] = {};
  int32_t dstStrides[4] = {};
  for (size_t p = 0; p < output.planes.size(); ++p) {
    dst[p] = output.planes[p].data();
    dstStrides[p] = output.PlaneStride(p);
  }
  const int32_t rows = ck_scaler_scale(scaler, src, srcStrides, 0, input.height, dst, dstStrides);
  ck_scaler_free(scaler);
  // A result other than the full destination height, negative codes included, counts as failure.
  // The handle is already freed, so neither return leaks it.
  if (rows != height) return {};
  return output;
}

Yuv420 AsYuv420(const HostPicture& picture) {
  Yuv420 yuv;
  if (picture.planes.size() != 3) return yuv;
  yuv.width = picture.width;
  yuv.height = picture.height;
  yuv.y = picture.planes[0];
  yuv.u = picture.planes[1];
  yuv.v = picture.planes[2];
  return yuv;
}

}  // namespace kelvo::test

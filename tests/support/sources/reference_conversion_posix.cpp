// POSIX: libswscale converts; the stored result must exist and agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "reference_conversion.h"
#include "reference_store.h"
#include "libav_pixel_format.h"

namespace kelvo::test {

namespace {

// libswscale builds of other machines may round a little differently.
constexpr int kStoredTolerance = 2;


// Scales and converts in one libswscale pass into tightly packed planes: each stride equals its
// plane's width, with no padding between rows.
Yuv420 Swscale(const HostPicture& input, int32_t width, int32_t height) {
  Yuv420 out;
  out.width = width;
  out.height = height;
  // Adding 1 before halving rounds up, so a 7x5 picture gets 4x3 chroma planes.
  const auto cw = static_cast<size_t>((width + 1) / 2);
  const auto ch = static_cast<size_t>((height + 1) / 2);
  out.y.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  out.u.resize(cw * ch);
  out.v.resize(cw * ch);
  std::unique_ptr<SwsContext, void (*)(SwsContext*)> context(
      sws_getContext(input.width, input.height, codeckit::AvFormatOf(input.pixelFormat), width, height, AV_PIX_FMT_YUV420P,
                     SWS_BILINEAR, nullptr, nullptr, nullptr),
      &sws_freeContext);
  // The failure is non-fatal; the caller receives zero-filled planes of the requested size.
  if (!context) {
    ADD_FAILURE() << "libswscale refuses format " << input.pixelFormat;
    return out;
  }
  const uint8_t* src[4] = {};
  int srcStrides[4] = {};
  for (size_t p = 0; p < input.planes.size(); ++p) {
    src[p] = input.planes[p].data();
    srcStrides[p] = input.PlaneStride(p);
  }
  uint8_t* dst[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
  const int dstStrides[4] = {width, static_cast<int>(cw), static_cast<int>(cw), 0};
  sws_scale(context.get(), src, srcStrides, 0, input.height, dst, dstStrides);
  return out;
}

// In the recording run every result goes to the file at exit.
struct Recorder {
  // Null when the variable is unset; that alone selects comparing over recording.
  const char* path = std::getenv(kReferenceRecordVariable);
  ReferenceStore store;
  ~Recorder() {
    if (path && !store.WriteTo(path)) std::fprintf(stderr, "cannot write %s\n", path);
  }
};

// Built at the first conversion and destroyed at normal program exit, which is when the file gets
// written. A process that aborts writes nothing.
Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

}  // namespace

Yuv420 ReferenceConversion(const HostPicture& input, int32_t width, int32_t height) {
  Yuv420 live = Swscale(input, width, height);
  const uint64_t key = ReferenceKey(input, width, height);
  Recorder& recorder = TheRecorder();
  // Recording returns before the lookup, so results absent from the old file cause no failures
  // while it is being renewed.
  if (recorder.path) {
    recorder.store.Put(key, live);
    return live;
  }
  // A missing entry and a disagreement both fail the test. A largest difference of 2 still passes,
  // 3 does not.
  const std::optional<Yuv420> stored = ReferenceStore::Shared().Find(key);
  if (!stored) {
    ADD_FAILURE() << "no stored reference (" << kReferenceStoreFile << " in the working folder) for format "
                  << input.pixelFormat << " " << input.width << "x" << input.height << " to " << width << "x" << height
                  << "; renew the file with the build target update_reference_conversions";
  } else if (Difference(*stored, live).Max() > kStoredTolerance) {
    ADD_FAILURE() << "stored reference disagrees with libswscale (" << Describe(Difference(*stored, live))
                  << "); renew the file with the build target update_reference_conversions";
  }
  // The live result is returned even after a failure, so callers compare with libswscale's output
  // on this machine and not with a stale entry.
  return live;
}

}  // namespace kelvo::test

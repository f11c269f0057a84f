// A colour-converting source set up as the engine sets it up, in front of a
// host video stream double, and ways to take frames from it without a
// broken source hanging the test.
#pragma once

#include <cstdint>
#include <optional>

#include "common/com_ptr.h"
#include "host_picture.h"
#include "host_video_stream.h"
#include "sources/color_converter_source_ex.h"

namespace kelvo::test {

struct ConverterSetup {
  int32_t outputWidth = 64;
  int32_t outputHeight = 36;
  int32_t takeMode = 1;
  std::optional<CropRect> crop;
};

class ConverterHarness {
 public:
  ConverterHarness(const HostVideoOptions& hostOptions, const ConverterSetup& setup);
  ~ConverterHarness();

  HostVideoStream& Host() { return *host_.Get(); }
  sources::CColorConverterSourceEx& Object() { return *object_; }
  ICaptureStreamEx* Stream() { return stream_.Get(); }
  // Drops the test's reference on the source (destroys it when the last).
  void ReleaseStream() { stream_.Reset(); }

  struct Taken {
    HRESULT result = E_FAIL;
    bool frame = false;  // a frame was handed out
    const FrameRecord* address = nullptr;
    Yuv420 picture;  // its picture, copied under the frame lock
  };
  // GetSample, a copy of the frame, ReleaseSample, on a thread of its own.
  // When that does not return within the time, the stop command frees it
  // and the result is nullopt.
  std::optional<Taken> TakeWithin(int milliseconds);

 private:
  ComPtr<HostVideoStream> host_;
  sources::CColorConverterSourceEx* object_;
  ComPtr<ICaptureStreamEx> stream_;
};

}  // namespace kelvo::test

// A video filter wired to a frame source and a recording muxer stream, with
// the filter's own frame and start time opened to the tests.
#pragma once

#include <cstdint>

#include "common/com_ptr.h"
#include "filter_rig.h"
#include "filters/video_capture_encoder.h"
#include "streams/recording_muxer_stream.h"
#include "streams/video_frame_source.h"

namespace kelvo::test {

class ObservableVideo final : public filters::CVideoCaptureEncoder {
 public:
  explicit ObservableVideo(filters::VideoFilterMode mode) : CVideoCaptureEncoder(mode) {}
  using BaseThread::SetThreadStackSize;
  using CCaptureBase::StartTime;
  using CVideoCaptureEncoder::OwnFrame;
};

struct VideoRig {
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;

  // Settings of that code and rate at 64x48, hold-back k for the encoder
  // doubles; source, settings and muxer stream are set.
  VideoRig(const char* code, double frameRate, int32_t holdBack = 0,
           filters::VideoFilterMode mode = filters::VideoFilterMode::kEncoding);

  void InitAndStart();
  ICaptureStreamPushFrameHandler* Handler() const { return filter; }
  // A frame owned by the source, every plane byte set (Y, U, V).
  FrameRecord* AddPaintedFrame(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v);

  ObservableVideo* filter;
  ComPtr<IEncodeFilter> ref;
  ComPtr<VideoFrameSource> source = MakeDouble<VideoFrameSource>(kWidth, kHeight);
  ComPtr<RecordingMuxerStream> muxer = MakeDouble<RecordingMuxerStream>();
};

}  // namespace kelvo::test
